// kibbo-server: the reference service of the kibbo app.
#include "admin/admin_command.h"
#include "admin/order_commands.h"
#include "options.h"
#include "service.h"
#include "store/migrations.h"
#include "upload_secret.h"
#include "util/log.h"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

using namespace kibbo::server;

namespace {

// The temporary name lies beside the target, so both are on one file system and the rename
// replaces the old file in a single step. A failed rename throws, which main reports before
// exiting with 1.
void writePortFile(const std::string& path, int port) {
    // Written whole under another name and moved, so a reader never sees half a number.
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream, and so flushes the number to the file, before the
        // rename.
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
    }
    std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
    // Commands are sorted out before parseOptions, which knows only options and would refuse a
    // word such as "pay-order" as an unknown one.
    if (isAdminCommand(argc, argv)) {
        return runAdminCommand(argc, argv);
    }
    if (argc >= 2 && argv[1][0] != '-') {
        return runOrderCommand(argc, argv);
        return runAdminCommand(argc, argv);
    }
    std::string error;
    std::optional<Options> options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "kibbo-server: " << error << "\n" << kUsage;
        // Exit codes: 2 for a mistake in the options, 1 for a failure to start or serve, 0 for
        // help and an orderly stop.
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    // SIGINT and SIGTERM are taken by one thread (below) and end the service in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must run before any thread is started, because new threads inherit this mask. A thread with
    // the signals unblocked could receive SIGTERM itself, and its default action would end the
    // process without stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise kill the process; ignored, the
    // write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    try {
        // The default database, log, secret and files all lie under this folder, so it is made
        // first.
        std::filesystem::create_directories(options->dataDir);
        std::optional<DatabaseUrl> url = parseDatabaseUrl(options->db);
        if (!url) {
            std::cerr << "kibbo-server: --db must be sqlite3:PATH or postgresql://...\n";
            return 2;
        }
        Database db(*url, options->dbPool);
        migrate(db);
        SystemClock clock;
        FileSmsSender sms(options->smsLog);
        ServiceOptions serviceOptions{options->tlsCert, options->tlsKey, options->threads,
                                      options->filesDir, options->publicUrl};
        CustomOrderOptions customOptions{loadOrCreateUploadSecret(options->uploadSecretFile),
                                         options->publicUrl};
        // Declared after db, clock and sms, which it refers to, so it is destroyed before them.
        Service service(db, clock, sms, serviceOptions, customOptions);
        if (!service.valid()) {
            logLine("cannot load the TLS certificate or key");
            return 1;
        }
        // With port 0 the return value is the port the system picked; the port file and the log
        // line use it, not options->port.
        int port = service.bind(options->host, options->port);
        if (port < 0) {
            logLine("cannot listen on " + options->host + ":" + std::to_string(options->port));
            return 1;
        }
        if (!options->portFile.empty()) {
            writePortFile(options->portFile, port);
        }
        logLine(std::string("listening on ") + (options->tlsCert.empty() ? "http" : "https") +
                "://" + options->host + ":" + std::to_string(port) + ", schema version " +
                std::to_string(schemaVersion(db)));
        // sigwait hands the signal over in an ordinary thread, not a signal handler, so stop() may
        // lock and log freely. It makes run() return on the main thread.
        std::thread stopper([&service, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            service.stop();
        });
        bool ok = service.run();
        // SIGTERM is blocked in the stopper too, so it stays pending until sigwait takes it, even
        // if that thread has not got there yet. Without it join() would wait for a signal from
        // outside.
        if (!ok) {
            // run() ended on its own: wake the waiting thread so it can be joined.
            pthread_kill(stopper.native_handle(), SIGTERM);
        }
        stopper.join();
        logLine("stopped");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        logLine(std::string("cannot start: ") + e.what());
        return 1;
    }
}
