#pragma once

#include "http/router.h"
#include "sms/sms_sender.h"
#include "store/blob_store.h"
#include "store/database.h"
#include "util/clock.h"

namespace kibbo::server {

// What every endpoint group may use. Outlives the router.
struct ApiContext {
    Database& db;
    const Clock& clock;
    SmsSender& sms;
    // Package files and card pictures; null serves none.
    const BlobStore* blobs = nullptr;
    // The address that file links begin with ("https://files.example"); empty: the
    // scheme and Host of the request being answered.
    std::string publicUrl;
    bool tls = false;
};

// One function per endpoint group, each in its own file; the service calls them all.
void registerDeviceApi(Router& router, ApiContext& context);
void registerSmsApi(Router& router, ApiContext& context);
void registerAuthApi(Router& router, ApiContext& context);
void registerEventsApi(Router& router, ApiContext& context);
void registerSyncApi(Router& router, ApiContext& context);
void registerCatalogApi(Router& router, ApiContext& context);
void registerDeliveryApi(Router& router, ApiContext& context);

}  // namespace kibbo::server
