#pragma once

// Downloads a catalog character into the pet library as the package "paid-" + code of
// origin paid. One download per code at a time: asking again while it runs shares it.
//
// Loop thread of the pet window only; lives as long as its engine.

#include "core/async/future.h"
#include "services/character_service.h"
#include "services/pet_installer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kibbo {

class CharacterDownloader {
  public:
    struct Parts {
        CharacterService& service;
        PetInstaller& installer;
        std::function<void(const std::string& code, std::int64_t done, std::int64_t total)>
            onProgress;
        // After the install; awaited, its failure only logged.
        std::function<Future<void>(const std::string& code)> onInstalled;
    };

    explicit CharacterDownloader(Parts parts);

    // True when installed. Never fails: failures are logged under "kibbo.paid".
    Future<bool> download(std::string code);

  private:
    Future<bool> _download(std::string code);

    Parts _parts;
    std::map<std::string, Future<bool>> _running;
};

}  // namespace kibbo
