// Closed-loop load on kibbo-server's events endpoint: each simulated device sends a batch,
// waits for the answer and sends the next, for a fixed time. Every tenth batch is sent a
// second time, as a device does when an answer was lost. Afterwards the events table is
// counted: it must hold exactly the events whose batches were acknowledged.
// usage: kibbo_server_load --port N --db URL [--devices 50] [--seconds 60] [--batch 50]
#include "store/database.h"
#include "util/crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kibbo::server;
using Clock = std::chrono::steady_clock;

namespace {

struct Args {
    int port = 0;
    std::string db;
    int devices = 50;
    int seconds = 60;
    int batch = 50;
};

// One per device thread and written by that thread alone, so it needs no lock. The main thread
// adds the results up after the joins.
struct DeviceResult {
    std::vector<double> latenciesMs;
    long long acknowledged = 0;      // events in batches answered 200 the first time
    long long failures = 0;          // requests not answered 200
    long long duplicatesStored = 0;  // events a repeated batch stored again (must be 0)
};

std::string uuid() {
    std::string hex = newToken().substr(0, 32);
    // Character 12 becomes the first of the third group, where a UUID carries its version, here 4.
    // The token has to supply at least 32 characters for the groups of 8, 4, 4, 4 and 12.
    hex[12] = '4';
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Each event gets a new uid, while all of a batch share one timestamp. The uids are fixed in the
// returned text, so sending that text again repeats them, which lets a repeat be recognised.
std::string makeBatch(const std::string& device, int size) {
    nlohmann::json events = nlohmann::json::array();
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    for (int i = 0; i < size; ++i) {
        events.push_back({{"uid", uuid()},
                          {"name", "interact"},
                          {"ts", now},
                          {"pet_id", "builtin-vemira"},
                          {"props", {{"kind", "pet"}}}});
    }
    return nlohmann::json{{"device_id", device}, {"events", events}}.dump();
}

// The device id stays the same for the whole run. The deadline is checked only between batches, so
// a request under way is finished and the thread can end somewhat after it.
void runDevice(const Args& args, Clock::time_point end, DeviceResult& out) {
    httplib::Client client("127.0.0.1", args.port);
    client.set_keep_alive(true);
    // A server that stays silent for 30 s yields an empty result, which counts as a failed
    // request.
    client.set_read_timeout(30, 0);
    const std::string device = uuid();
    const httplib::Headers headers{{"Accept", "application/json"}};
    for (long long n = 0; Clock::now() < end; ++n) {
        const std::string body = makeBatch(device, args.batch);
        // Batches 9, 19, 29 and so on go out twice, so ten batches make eleven requests.
        const int sends = n % 10 == 9 ? 2 : 1;
        for (int send = 0; send < sends; ++send) {
            auto start = Clock::now();
            auto result =
                client.Post("/api/kibbo/events", headers, body, "application/json; charset=utf-8");
            // Taken before the status check, so failed and repeated requests are part of the
            // latency figures and of the request count.
            out.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!result || result->status != 200) {
                ++out.failures;
                continue;
            }
            long long stored = nlohmann::json::parse(result->body)["data"]["stored"];
            if (send == 0) {
                out.acknowledged += stored;
            } else {
                out.duplicatesStored += stored;
            }
        }
    }
}

// Reorders the vector, which is why it is not const; nth_element avoids a full sort. The index is
// rounded down: 200 values at 0.99 give 197, the third largest. No values give 0.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    auto k = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    // Reads options in pairs. An unknown name is skipped with its value, and a last name without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--port") {
            args.port = std::atoi(value.c_str());
        } else if (key == "--db") {
            args.db = value;
        } else if (key == "--devices") {
            args.devices = std::atoi(value.c_str());
        } else if (key == "--seconds") {
            args.seconds = std::atoi(value.c_str());
        } else if (key == "--batch") {
            args.batch = std::atoi(value.c_str());
        }
    }
    auto url = parseDatabaseUrl(args.db);
    if (args.port <= 0 || !url) {
        std::fprintf(stderr,
                     "usage: kibbo_server_load --port N --db URL [--devices N] "
                     "[--seconds N] [--batch N]\n");
        return 2;
    }
    // Gets its full size before the threads start and is not resized later, because each thread
    // holds a reference to its element.
    std::vector<DeviceResult> results(static_cast<std::size_t>(args.devices));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(args.seconds);
    std::vector<std::thread> threads;
    for (auto& r : results) {
        threads.emplace_back([&args, end, &r] { runDevice(args, end, r); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Measured after the joins, so the rates include the time spent on answers that came after the
    // deadline.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    DeviceResult total;
    for (auto& r : results) {
        total.latenciesMs.insert(total.latenciesMs.end(), r.latenciesMs.begin(),
                                 r.latenciesMs.end());
        total.acknowledged += r.acknowledged;
        total.failures += r.failures;
        total.duplicatesStored += r.duplicatesStored;
    }
    long long inTable = 0;
    // Counted once the device threads have ended, so none of their requests is still open. The
    // count covers the whole table, so the table has to be empty before the run for the comparison
    // to hold.
    Database db(*url, 1);
    db.withSession(
        [&](soci::session& s) { s << "SELECT COUNT(*) FROM events", soci::into(inTable); });

    const double requests = static_cast<double>(total.latenciesMs.size());
    std::printf("devices %d, batch %d events, %.1f s\n", args.devices, args.batch, elapsed);
    std::printf("requests %.0f (%.0f/s), events acknowledged %lld (%.0f/s)\n", requests,
                requests / elapsed, total.acknowledged,
                static_cast<double>(total.acknowledged) / elapsed);
    std::printf("latency p50 %.1f ms, p99 %.1f ms\n", percentile(total.latenciesMs, 0.50),
                percentile(total.latenciesMs, 0.99));
    // At most one of the two differences is above 0: 1000 acknowledged and 990 in the table means
    // 10 lost, while 1005 in the table means 5 doubled, plus what repeats reported as stored.
    std::printf("failed requests %lld, events in table %lld, lost %lld, doubled %lld\n",
                total.failures, inTable, std::max(0LL, total.acknowledged - inTable),
                std::max(0LL, inTable - total.acknowledged) + total.duplicatesStored);
    // The exit code lets a script judge the run: 0 needs no failed request, matching counts and no
    // event stored by a repeat.
    return total.failures == 0 && inTable == total.acknowledged && total.duplicatesStored == 0 ? 0
                                                                                               : 1;
}
