/*
 * Keeps usage records in a queue mirrored to a line-based file and hands them in batches to a
 * sender supplied by the owner. A new record gets a uid, enters the queue and is appended to the
 * file, or the whole file is rewritten when the two no longer match. Delivery is a coroutine that
 * copies a batch from the front, waits for the answer, then removes those records by uid and
 * rewrites the file. Tracking can run during that wait, so the queue may grow or lose its front
 * meanwhile.
 */
#include "services/telemetry_queue.h"

#include "core/error_text.h"
#include "core/json_file.h"
#include "core/local_time.h"
#include "core/log.h"
#include "core/uuid.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.telemetry";
constexpr std::array<std::string_view, 8> kEventNames = {"app_start",  "heartbeat", "pet_adopt",
                                                         "pet_switch", "interact",  "voice_change",
                                                         "login",      "logout"};

bool isEventName(std::string_view name) {
    return std::find(kEventNames.begin(), kEventNames.end(), name) != kEventNames.end();
}

// Delivery reads uid back as a string without checking it, so a line from the file enters the
// queue only after passing here.
bool isRecord(const Json& value) {
    std::optional<std::string> name = readString(value, "name");
    return readString(value, "uid").has_value() && name && isEventName(*name);
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

}  // namespace

TelemetryQueue::TelemetryQueue(std::string dataFolder, Send send)
    : _file(std::move(dataFolder) + "/telemetry.jsonl"), _send(std::move(send)) {
    _load();
}

void TelemetryQueue::_load() {
    TextFileRead read = readTextFile(_file);
    if (read.status == FileReadStatus::missing) {
        return;
    }
    if (read.status != FileReadStatus::ok) {
        logLine(kLog, "telemetry.jsonl unreadable (" + read.error + "); starting over");
        // Appending to what could not be read could glue a record to a torn line.
        _fileStale = true;
        return;
    }
    std::string_view text = read.text;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (isBlank(line)) {
            continue;
        }
        std::optional<Json> record = parseJson(line);
        if (record && isRecord(*record)) {
            _pending.push_back(std::move(*record));
        }
    }
    // The order is oldest first, so trimming the front keeps the newest: of 5003 loaded records
    // the first 3 go. Their lines stay in the file until the next rewrite.
    while (_pending.size() > kLimit) {
        _pending.pop_front();
    }
    // A last line torn by a crash has no line end: the next record must not continue it.
    _fileStale = !read.text.empty() && read.text.back() != '\n';
}

void TelemetryQueue::track(const std::string& name, std::optional<std::string> petId, Json props) {
    if (!isEventName(name)) {
        logLine(kLog, "unknown event " + name + " not recorded");
        return;
    }
    Json record = Json::object();
    try {
        record["uid"] = uuidV4();
    } catch (...) {
        logLine(kLog, "event " + name + " not recorded: " + errorText(std::current_exception()));
        return;
    }
    record["name"] = name;
    record["ts"] = toEpochMs(Loop::current().now());
    if (petId) {
        record["pet_id"] = std::move(*petId);
    }
    if (props.is_object() && !props.empty()) {
        record["props"] = std::move(props);
    }
    std::string line;
    try {
        // A text that is not UTF-8 could never be sent; it would block the queue.
        line = record.dump() + "\n";
    } catch (...) {
        logLine(kLog, "event " + name + " not recorded: " + errorText(std::current_exception()));
        return;
    }
    _pending.push_back(std::move(record));
    // Appending fits only while the file matches the queue. With 5000 pending, one more makes
    // 5001: the oldest is dropped and the file written anew, since an append cannot remove a line.
    if (_pending.size() <= kLimit && !_fileStale) {
        _append(line);
    } else {
        while (_pending.size() > kLimit) {
            _pending.pop_front();
        }
        _rewrite();
    }
    // From 50 pending on, each further record calls flush() again, which joins a waiting delivery
    // or makes a new attempt if the last one ended offline.
    if (!_disposed && _pending.size() >= kFlushThreshold) {
        static_cast<void>(flush());
    }
}

void TelemetryQueue::start() {
    if (_disposed) {
        return;
    }
    _timer = Timer::periodic(kFlushInterval, [this] { static_cast<void>(flush()); });
    static_cast<void>(flush());
}

// A delivery already waiting is not interrupted: _flushAll() does not look at _disposed and still
// removes its batch and rewrites the file.
void TelemetryQueue::dispose() {
    _disposed = true;
    _timer.cancel();
}

Future<void> TelemetryQueue::flush() {
    if (_flushing) {
        return *_flushing;
    }
    Future<void> run = _flushAll();
    // A pass that ended before its first answer (nothing pending, a sender that failed at
    // once) is over already; only one still waiting is joined.
    if (!run.isReady()) {
        _flushing = run;
    }
    return run;
}

Future<void> TelemetryQueue::_flushAll() {
    // 450 pending records go out as 200, 200 and 50. The size is read anew each turn, so records
    // tracked during a wait join the same pass.
    while (!_pending.empty()) {
        std::size_t count = std::min(_pending.size(), kBatchSize);
        Json batch = Json::array();
        std::set<std::string> uids;
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(_pending[i]);
            // Positions cannot identify the batch after the wait, because track() may have popped
            // records from the front at kLimit.
            uids.insert(_pending[i]["uid"].get<std::string>());
        }
        std::optional<ApiResult> result;
        try {
            result = co_await _send(std::move(batch));
        } catch (...) {
            result = ApiOffline{errorText(std::current_exception())};
        }
        // Leaves by break, not by returning, so that _flushing is still reset below; otherwise
        // later calls would keep joining this finished pass.
        if (result->offline()) {
            break;
        }
        // A refusal goes on to the same removal as a success; if kept, the batch would stay at the
        // front and hold up the records behind it.
        if (const ApiError* error = result->error()) {
            logLine(kLog, "batch of " + std::to_string(count) + " refused (" +
                              std::to_string(error->code) + " " + error->message + "); dropped");
        }
        // By uid: records made while the batch was out stay.
        std::erase_if(_pending, [&uids](const Json& record) {
            return uids.contains(record["uid"].get<std::string>());
        });
        _rewrite();
    }
    _flushing.reset();
}

void TelemetryQueue::_append(const std::string& line) {
    try {
        appendToFile(_file, line);
    } catch (...) {
        _fileStale = true;
        logLine(kLog, "telemetry append failed: " + errorText(std::current_exception()));
    }
}

void TelemetryQueue::_rewrite() {
    std::string text;
    for (const Json& record : _pending) {
        // This runs outside the try: track() lets a record in only after it has been dumped once
        // without an error.
        text += record.dump();
        text += '\n';
    }
    try {
        writeTextAtomic(_file, text);
        _fileStale = false;
    } catch (...) {
        _fileStale = true;
        logLine(kLog, "telemetry rewrite failed: " + errorText(std::current_exception()));
    }
}

}  // namespace kibbo
