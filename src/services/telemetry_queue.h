#pragma once

// Usage events, kept in memory and in <data folder>/telemetry.jsonl (one compact JSON
// record a line, oldest first) until the service took them. Delivered in batches every
// minute, when 50 have piled up, and at start. Records carry a random "uid" so that the
// service keeps a batch sent twice only once. Loop thread only.

#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/json.h"
#include "services/api_result.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace kibbo {

class TelemetryQueue {
  public:
    // Delivers a list of records; the API client's events call.
    using Send = std::function<Future<ApiResult>(Json records)>;

    static constexpr std::size_t kBatchSize = 200;
    static constexpr std::size_t kFlushThreshold = 50;
    static constexpr std::size_t kLimit = 5000;
    static constexpr Duration kFlushInterval = std::chrono::seconds(60);

    // Loads what the file holds: lines that are not a record of a known event are skipped
    // (a line torn by a crash among them), and only the newest kLimit records are kept.
    TelemetryQueue(std::string dataFolder, Send send);

    // Records one of "app_start", "heartbeat", "pet_adopt", "pet_switch", "interact",
    // "voice_change", "login", "logout"; any other name is logged and dropped. `props` is
    // kept only when it is a non-empty object. Past kLimit the oldest records go.
    void track(const std::string& name, std::optional<std::string> petId = std::nullopt,
               Json props = nullptr);
    // Starts the minute flush and flushes once; nothing once disposed.
    void start();
    // Delivers what is pending in batches of kBatchSize, oldest first; joins a running
    // delivery. Stops at the first offline answer, keeping everything; a refused batch is
    // dropped with a log line. Never fails.
    Future<void> flush();
    // Stops the timer; later records still reach the file but start no delivery.
    void dispose();

    std::size_t pendingCount() const { return _pending.size(); }
    const std::deque<Json>& pending() const { return _pending; }
    const std::string& file() const { return _file; }

  private:
    Future<void> _flushAll();
    void _load();
    void _append(const std::string& line);
    void _rewrite();

    std::string _file;
    Send _send;
    std::deque<Json> _pending;
    std::optional<Future<void>> _flushing;
    Timer _timer;
    bool _disposed = false;
    // The file does not end where the queue does (a torn line, a failed append): the next
    // record rewrites it instead of appending to it.
    bool _fileStale = false;
};

}  // namespace kibbo
