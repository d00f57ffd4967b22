#pragma once

#include "custom/upload_signer.h"
#include "http/router.h"
#include "sms/sms_sender.h"
#include "store/blob_store.h"
#include "store/database.h"
#include "util/clock.h"

#include <string>

namespace kibbo::server {

// What every endpoint group may use. Outlives the router.
struct ApiContext {
    Database& db;
    const Clock& clock;
    SmsSender& sms;
    // Package files and card pictures; null serves none.
    const BlobStore* blobs = nullptr;
    // Signs and checks the photo upload tickets; set by the service.
    const UploadSigner* uploads = nullptr;
    // Origin of the addresses the service hands out (file links, uploads, the payment
    // page), e.g. "https://api.example.com"; empty: the request's own scheme and Host.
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
void registerUploadApi(Router& router, ApiContext& context);
void registerCustomApi(Router& router, ApiContext& context);
void registerOrderApi(Router& router, ApiContext& context);
// The payment page a person opens from an order's QR code (HTML, outside the envelope).
void registerPayPage(httplib::Server& server, ApiContext& context);

// The origin for addresses handed to the client (no trailing slash).
std::string publicOrigin(const ApiContext& context, const httplib::Request& req);

}  // namespace kibbo::server
