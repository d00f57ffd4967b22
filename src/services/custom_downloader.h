#pragma once

// Installs the custom pets the service has delivered to the signed-in user and that are
// not installed yet. run() starts a series of passes; a run() during a series asks for
// exactly one more pass after the current one, so a sync or a library window asking
// while a pass runs is never lost and never piles up.
//
// Loop thread only; lives as long as the pet window's engine.

#include "core/async/future.h"
#include "domain/custom_assets.h"
#include "facilities/download_transport.h"
#include "services/api_client.h"
#include "services/pet_installer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kibbo {

class CustomDownloader {
  public:
    struct Parts {
        std::string root;  // the custom pet root
        ApiClient& api;
        DownloadTransport& transport;
        // True while an account is signed in; asked before each delivery and each file.
        std::function<bool()> signedIn;
        // The deliveries a pass installed, in the service's order; awaited.
        std::function<Future<void>(std::vector<CustomDelivery>)> onInstalled;
    };

    explicit CustomDownloader(Parts parts);

    // Completes when the running series of passes is over. Never fails: a failed pass is
    // logged ("pass failed: ", "kibbo.custom") and the series goes on.
    Future<void> run();

  private:
    Future<void> _series();
    Future<void> _pass();
    Future<bool> _fetch(CustomDelivery delivery);
    PetInstaller& _installer();

    Parts _parts;
    std::unique_ptr<PetInstaller> _installerObject;  // made on first use
    bool _busy = false;
    bool _rerun = false;
    Future<void> _current;
};

}  // namespace kibbo
