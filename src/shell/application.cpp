#include "shell/application.h"

#include "app/window_roles.h"
#include "core/log.h"
#include "core/method_channel.h"
#include "core/start_trace.h"
#include "core/window_channel.h"
#include "platform/engine_host.h"
#include "platform/native_window_host.h"
#include "platform/photo_picker.h"
#include "platform/photo_prep.h"
#include "platform/qt_displays.h"
#include "platform/qt_download_transport.h"
#include "platform/qt_http_transport.h"
#include "platform/qt_loop.h"
#include "platform/qt_process_starter.h"
#include "platform/qt_tray.h"
#include "platform/unix_quit_requests.h"
#include "platform/xcb_hot_keys.h"
#include "platform/xdg_login_item.h"
#include "seethru/plugin_registration.h"
#include "ui/library/picture_cache.h"
#include "ui/qt_views.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace kibbo {
namespace {

bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

std::string executablePath() {
    std::string path = QCoreApplication::applicationFilePath().toStdString();
    return path;
}

}  // namespace

const char* const kApplicationUsage =
    "usage: kibbo [--window ROLE] [Qt options]\n"
    "Tovali, an animated pet that lives on the desktop.\n"
    "\n"
    "  --help, -h       print this text and exit\n"
    "  --version        print the version and exit\n"
    "  --window ROLE    start the first window as main_window (the library) or\n"
    "                   hud_window (the panel); for developers\n"
    "\n"
    "Environment: KIBBO_API_BASE, the service's address instead of the built-in one.\n"
    "Data folder: ~/Library/Application Support/com.kibbo/kibbo\n";

bool parseArguments(int argc, char** argv, ApplicationOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            // The first of them wins, as in most programs.
            if (options.request == CommandLineRequest::run) {
                options.request =
                    arg == "--version" ? CommandLineRequest::version : CommandLineRequest::help;
            }
        } else if (arg == "--window") {
            if (i + 1 >= argc) {
                error = "--window needs a launch argument";
                return false;
            }
            options.firstLaunchArgument = argv[++i];
        } else if (arg.starts_with("--window=")) {
            options.firstLaunchArgument = std::string(arg.substr(9));
        } else if (arg.starts_with("--") && !arg.starts_with("--platform")) {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    return true;
}

int runApplication(int argc, char** argv, ApplicationOptions options) {
    // Wayland does not let a window place itself; the pet needs to, so prefer X11
    // (XWayland on Wayland desktops) unless the user chose a platform.
    if (!isSet("QT_QPA_PLATFORM") && isSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        logLine("kibbo.windows", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kibbo");
    QApplication::setApplicationDisplayName("Tovali");
    // Only the quit sequence ends the process, never the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    startMark("toolkit ready");

    int exitCode = 0;
    {
        QtLoop loop;
        MethodChannelRegistry methodChannels;
        WindowChannelRegistry windowChannels;
        QtDisplays displays;
        QtTray tray;
        XcbHotKeys hotKeys;
        XdgLoginItem loginItem;
        QtProcessStarter processes;
        UnixQuitRequests quitRequests([] { QCoreApplication::exit(0); });
        QtHttpTransport http;
        QtDownloadTransport downloads;
        // Photos go up in one post each, of up to a few megabytes; an unreachable service
        // still fails within seconds.
        QtHttpTransport uploads(std::chrono::seconds(60), QtHttpTransport::kMaxBody,
                                std::chrono::seconds(10));
        QtPhotoPicker photoPicker;
        QtPhotoPreparer photoPreparer;
        QtEngineHost engines(ProcessFacilities{{methodChannels, displays, tray, hotKeys, loginItem,
                                                processes, quitRequests, executablePath(), http,
                                                downloads, uploads, photoPicker, photoPreparer},
                                               windowChannels},
                             runWindowEngine, makeQtViews,
                             [](int code) { QCoreApplication::exit(code); });
        NativeWindowHost nativeWindows(methodChannels, [&engines](const std::string& title) {
            return engines.windowByTitle(title);
        });
        RunningApplication running{engines, methodChannels, windowChannels, displays, tray};
        std::shared_ptr<void> attached;
        if (options.attach) {
            attached = options.attach(running);
        }
        // The media plug-in serves the first window's engine, whose entry runs in a later
        // turn of the loop: registered now, it is there before the first call.
        WindowId first = engines.startFirst(options.firstLaunchArgument);
        seethru::PluginRegistrar registrar{methodChannels, engines.textureRegistry(first)};
        std::unique_ptr<seethru::MediaPlugin> media = seethru::registerWithRegistrar(registrar);
        startMark("event loop");
        exitCode = QApplication::exec();
        attached.reset();
        // Engines end before the facilities they hold; the first window's objects last.
        engines.endAll();
        // After the engines: its clips and preparations end with no one left to answer.
        media.reset();
        ui::endPictureReads();
        // Image work that our pools handed on to Qt's global pool (large scaling runs in
        // parts) ends before the application object: a pooled thread still starting reads
        // what the object's destruction frees.
        QThreadPool::globalInstance()->waitForDone();
        // Both finish at once; the loop that would deliver a failure has ended.
        static_cast<void>(tray.destroy());
        static_cast<void>(hotKeys.unregisterAll());
    }
    return exitCode;
}

}  // namespace kibbo
