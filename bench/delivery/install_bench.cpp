// Installs catalog character CODE from the service at BASE into ROOT (a fresh folder)
// through the pet window's download path, and prints "<seconds> <bytes>" on success.
// usage: kibbo_install_bench BASE CODE ROOT
#include "core/async/future.h"
#include "core/log.h"
#include "platform/qt_download_transport.h"
#include "platform/qt_http_transport.h"
#include "platform/qt_loop.h"
#include "services/api_client.h"
#include "services/character_downloader.h"
#include "services/character_service.h"
#include "services/pet_installer.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>

// Returns 2 for wrong arguments, 1 for a failed install and 0 after printing the result.
int main(int argc, char** argv) {
    using namespace kibbo;
    if (argc != 4) {
        std::fprintf(stderr, "usage: kibbo_install_bench BASE CODE ROOT\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QtLoop loop;
    QtHttpTransport http;
    QtDownloadTransport downloads;
    ApiClient api(http, apiBaseFrom(argv[1]), [] { return std::nullopt; });
    CharacterService characters(api);
    PetInstaller installer(argv[3], downloads);
    // The hook run after an install returns a future that is already complete, so it adds no
    // waiting to the measured time.
    CharacterDownloader downloader({
        .service = characters,
        .installer = installer,
        .onProgress = {},
        .onInstalled = [](const std::string&) { return readyFuture(); },
    });
    const auto start = std::chrono::steady_clock::now();
    Future<bool> done = downloader.download(argv[2]);
    // The callback ignores the outcome and ends the event loop on success and failure alike; the
    // result is checked after the loop.
    done.whenComplete([](Future<bool>) { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // Taken before the folder is walked, so counting the bytes is not part of the time.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The order matters: value() is read only once the future is known to be ready and without an
    // error.
    if (!done.isReady() || done.hasError() || !done.value()) {
        std::fprintf(stderr, "install failed\n");
        return 1;
    }
    std::uintmax_t bytes = 0;
    // Sums the files as they lie on disk, not the bytes transferred. CODE abc is counted under
    // ROOT/paid-abc.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(argv[3]) + "/paid-" + argv[2])) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    std::printf("%.4f %ju\n", seconds, bytes);
    return 0;
}
