/*
 * Exchanges the local settings, care records and voices with the server and merges the answer
 * block by block. Local changes mark the service dirty; maybeSync() then lets an exchange through
 * at most once per interval, while syncNow() starts one or joins the one under way. _sync() sends
 * buildDoc(), takes the new version and passes the returned data to _apply(). Settings and voices
 * carry one time per block and stats one per record; the later time wins, and a tie goes to the
 * server. Those block times, the version and the last sync time persist in sync_meta.json.
 */
#include "services/sync_service.h"

#include "core/error_text.h"
#include "core/json_file.h"
#include "core/local_time.h"
#include "core/log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.sync";
constexpr const char* kNotSignedIn = "请先登录";
constexpr const char* kSyncFailed = "同步失败，请稍后再试";
constexpr const char* kApplyFailed = "applying the synced doc failed: ";

// A modification time in ms since the epoch; 0 for a missing file or any error.
std::int64_t modifiedMs(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return 0;
    }
    // Whole seconds and the nanosecond part are joined: 5 s and 250000000 ns give 5250.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// Any number, taken as an integer (towards the past; beyond 64 bits clamped).
std::optional<std::int64_t> asWholeNumber(const Json& value) {
    if (std::optional<std::int64_t> whole = asInt(value)) {
        return whole;
    }
    std::optional<double> real = asReal(value);
    if (!real || !std::isfinite(*real)) {
        return std::nullopt;
    }
    // Just under 2^63 (about 9.223e18), so the cast stays within range: 1e19 becomes
    // 9200000000000000000. floor rather than truncation takes -1.5 to -2.
    constexpr double kLimit = 9.2e18;
    return static_cast<std::int64_t>(std::floor(std::clamp(*real, -kLimit, kLimit)));
}

// A block's time: the block is an object with a numeric "updatedAt".
std::optional<std::int64_t> blockTime(const Json& block) {
    const Json* at = block.is_object() ? member(block, "updatedAt") : nullptr;
    return at != nullptr ? asWholeNumber(*at) : std::nullopt;
}

// "currentPetId" null or text and "adoptedPetIds" a list of texts only.
std::optional<LibraryState> settingsOf(const Json& block) {
    const Json* current = member(block, "currentPetId");
    const Json* adopted = readArray(block, "adoptedPetIds");
    if (current == nullptr || !(current->is_null() || current->is_string()) || adopted == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    for (const Json& id : *adopted) {
        if (!id.is_string()) {
            return std::nullopt;
        }
        ids.push_back(id.get<std::string>());
    }
    std::optional<std::string> currentId;
    if (current->is_string()) {
        currentId = current->get<std::string>();
    }
    return LibraryState(std::move(currentId), std::move(ids));
}

// Whether two choice lists hold the same pets with the same voices, in any order.
bool sameChoices(const VoiceChoices& a, const VoiceChoices& b) {
    // Maps sort by pet id, which makes the order of the lists irrelevant. If an id occurs twice,
    // its first entry counts.
    std::map<std::string, std::string> left(a.begin(), a.end());
    std::map<std::string, std::string> right(b.begin(), b.end());
    return left == right;
}

// One meta value: absent or null reads as 0, a number as an integer, anything else
// fails with the key's name.
std::int64_t metaValue(const Json& meta, const char* key) {
    const Json* value = member(meta, key);
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    std::optional<std::int64_t> whole = asWholeNumber(*value);
    if (!whole) {
        // The bare key becomes the exception text, which _load gives to quarantine as the reason.
        throw std::runtime_error(key);
    }
    return *whole;
}

}  // namespace

// One to 64 characters from lower-case letters, digits and hyphen: "cat-01" passes, "Cat" and
// "my_cat" do not. buildDoc leaves out the stats of other ids.
bool isServerPetId(std::string_view id) {
    return !id.empty() && id.size() <= 64 &&
           id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

SyncService::SyncService(Parts parts, Loop& loop)
    : _p(std::move(parts)), _loop(loop), _metaFile(_p.dataFolder + "/sync_meta.json") {
    _load();
}

void SyncService::_load() {
    JsonFileRead read = readJsonFile(_metaFile);
    if (read.status == FileReadStatus::missing) {
        // The first sync on this machine: what was chosen before signing in takes part.
        _settingsUpdatedAt = modifiedMs(_p.settingsFile);
        _voiceUpdatedAt = modifiedMs(_p.voiceFile);
        return;
    }
    if (read.status == FileReadStatus::unreadable) {
        // It may be fine; the next save replaces it with what this run knows.
        logLine(kLog, "sync_meta.json unreadable (" + read.error + "); starting over");
        return;
    }
    try {
        if (read.status != FileReadStatus::ok) {
            throw std::runtime_error(read.error);
        }
        const Json& meta = read.value;
        if (!meta.is_object() || readInt(meta, "schema") != 1) {
            throw std::runtime_error("bad schema");
        }
        // All four values are read before one is stored. A bad "lastSyncAt" therefore throws while
        // the members are still untouched, instead of leaving new times beside an old version.
        const std::int64_t settingsAt = metaValue(meta, "settingsUpdatedAt");
        const std::int64_t voiceAt = metaValue(meta, "voiceUpdatedAt");
        const std::int64_t version = metaValue(meta, "version");
        const std::int64_t lastSyncAt = metaValue(meta, "lastSyncAt");
        _settingsUpdatedAt = settingsAt;
        _voiceUpdatedAt = voiceAt;
        _version = version;
        _lastSyncAtMs = lastSyncAt;
    } catch (const std::exception& e) {
        quarantine(_metaFile, kLog, e.what());
    }
}

void SyncService::_save() const {
    Json meta = {{"schema", 1},
                 {"settingsUpdatedAt", _settingsUpdatedAt},
                 {"voiceUpdatedAt", _voiceUpdatedAt},
                 {"version", _version},
                 {"lastSyncAt", _lastSyncAtMs}};
    try {
        writeJsonAtomic(_metaFile, meta);
    } catch (...) {
        // A failed save is only logged; this run goes on with the values in memory, and the next
        // save writes them again.
        logLine(kLog, "sync_meta.json save failed: " + errorText(std::current_exception()));
    }
}

std::int64_t SyncService::_nowMs() const {
    return toEpochMs(_loop.now());
}

std::optional<TimePoint> SyncService::lastSyncAt() const {
    // Zero is the mark for no sync yet, set by signedOut and read from a file without the key.
    if (_lastSyncAtMs == 0) {
        return std::nullopt;
    }
    return fromEpochMs(_lastSyncAtMs);
}

void SyncService::settingsChanged() {
    // Applying a synced block can lead back here through the local state. Stamping the current
    // time then would make the server's own block look like a newer local change and send it out
    // again.
    if (_applying) {
        return;
    }
    _settingsUpdatedAt = _nowMs();
    // The new time is saved as well, so a change made shortly before a restart still competes with
    // its real time in the next sync.
    _changed();
    _save();
}

void SyncService::voiceChanged() {
    if (_applying) {
        return;
    }
    _voiceUpdatedAt = _nowMs();
    _changed();
    _save();
}

void SyncService::statsChanged() {
    if (_applying) {
        return;
    }
    // The records carry their own times.
    _changed();
}

void SyncService::_changed() {
    _dirty = true;
    // The flag alone cannot show a change made during an exchange, since it may be set already;
    // the counter can.
    ++_changes;
}

void SyncService::signedOut() {
    // Version 0 is what the next exchange sends, so it does not build on the former session's
    // version. Clearing the attempt lifts the waiting interval for the next sign-in. The times of
    // the local choices stay.
    _version = 0;
    _lastSyncAtMs = 0;
    _lastAttempt.reset();
    _save();
}

Future<void> SyncService::maybeSync() {
    if (!_p.signedIn() || !_dirty || _running) {
        co_return;
    }
    // The interval runs from the start of the last attempt, failed ones included, and on the
    // steady clock, so setting the system time does not affect it. A direct syncNow() is not held
    // back but does restart it.
    if (_lastAttempt && _loop.steadyNow() - *_lastAttempt < kMinInterval) {
        co_return;
    }
    co_await syncNow();
}

Future<ApiResult> SyncService::syncNow() {
    if (_running) {
        return *_running;
    }
    // _sync runs up to its first real wait before this returns. If it has already finished, its
    // own reset of _running is past, and storing the finished future would make later calls join
    // it forever.
    Future<ApiResult> run = _sync();
    // Not signed in answers at once; only an exchange still waiting is joined.
    if (!run.isReady()) {
        _running = run;
    }
    return run;
}

Json SyncService::buildDoc() const {
    Json doc = Json::object();
    // Time 0 means nothing was chosen here, so null goes out instead of an empty state that would
    // compete as a choice. _apply skips a null block from the server in the same way.
    if (_settingsUpdatedAt == 0) {
        doc["settings"] = nullptr;
    } else {
        const LibraryState settings = _p.local.settings();
        doc["settings"] = {{"updatedAt", _settingsUpdatedAt},
                           {"currentPetId", settings.currentPetId() ? Json(*settings.currentPetId())
                                                                    : Json(nullptr)},
                           {"adoptedPetIds", settings.adoptedPetIds()}};
    }
    Json stats = Json::object();
    for (const auto& [id, record] : _p.local.stats()) {
        if (isServerPetId(id)) {
            stats[id] = record.toJson();
        }
    }
    doc["stats"] = std::move(stats);
    if (_voiceUpdatedAt == 0) {
        doc["voice"] = nullptr;
    } else {
        Json choices = Json::object();
        for (const auto& [petId, voice] : _p.local.voices()) {
            choices[petId] = voice;
        }
        doc["voice"] = {{"updatedAt", _voiceUpdatedAt}, {"choices", std::move(choices)}};
    }
    return doc;
}

Future<ApiResult> SyncService::_sync() {
    if (!_p.signedIn()) {
        co_return ApiError{-1, kNotSignedIn, nullptr};
    }
    _lastAttempt = _loop.steadyNow();
    // Taken before the doc is built: if the counter goes from 4 to 5 while the request is out,
    // that change is not in the sent doc and must keep the service dirty.
    const std::uint64_t changesBefore = _changes;
    std::optional<ApiResult> result;
    bool thrown = false;
    try {
        Json doc = buildDoc();
        // A text that is not UTF-8 would fail the request; it fails here instead.
        static_cast<void>(doc.dump());
        Future<ApiResult> exchange = _p.api.putSync(_version, std::move(doc));
        result = co_await exchange;
    } catch (...) {
        thrown = true;
        result = ApiError{-1, kSyncFailed, nullptr};
        logLine(kLog, "sync failed: " + errorText(std::current_exception()));
    }
    if (!result->isOk()) {
        if (!thrown) {
            logLine(kLog, "sync failed: " + result->message());
        }
        // Staying dirty lets maybeSync try again once the interval has passed. _running is cleared
        // before the future completes, so a caller who resumes from it can start a new exchange.
        _dirty = true;
        _running.reset();
        co_return *result;
    }
    const Json& reply = result->ok()->data;
    const std::optional<std::int64_t> version = readInt(reply, "version");
    const Json* data = readObject(reply, "data");
    if (!version || data == nullptr) {
        _dirty = true;
        // The replace handler puts a substitute for invalid UTF-8; with the default one, dump
        // could throw here, before _running is cleared.
        logLine(kLog, "sync reply malformed: " +
                          reply.dump(-1, ' ', false, Json::error_handler_t::replace));
        _running.reset();
        co_return ApiError{-1, kSyncFailed, nullptr};
    }
    // The version is taken even if applying fails below; a block that did not apply is tracked
    // through `whole` instead.
    _version = *version;
    _applying = true;
    bool whole = false;
    try {
        Future<bool> applied = _apply(*data);
        whole = co_await applied;
    } catch (...) {
        logLine(kLog, kApplyFailed + errorText(std::current_exception()));
    }
    // Reached after a failure too, since the catch above swallows it. Left set, the flag would
    // make the service ignore later local changes.
    _applying = false;
    _lastSyncAtMs = _nowMs();
    // Changes made during the exchange, and local blocks the answer could not replace,
    // go out next time.
    _dirty = _changes != changesBefore || !whole;
    _save();
    _running.reset();
    // The caller gets the server's answer even when part of it could not be applied; that part
    // shows only in the log and in _dirty.
    co_return *result;
}

Future<bool> SyncService::_apply(Json doc) {
    bool whole = true;
    // Records before settings: a synced pet shown here for the first time then finds its
    // record instead of starting a fresh one, which would be newer and replace it.
    if (const Json* stats = member(doc, "stats"); stats && !stats->is_null()) {
        // The call stands left of && so that it runs whatever `whole` already is; one unreadable
        // block does not keep the others from being applied.
        whole = _applyStats(*stats) && whole;
    }
    if (const Json* settings = member(doc, "settings"); settings && !settings->is_null()) {
        Future<bool> applied = _applySettings(*settings);
        const bool read = co_await applied;
        whole = read && whole;
    }
    if (const Json* voice = member(doc, "voice"); voice && !voice->is_null()) {
        whole = _applyVoice(*voice) && whole;
    }
    co_return whole;
}

Future<bool> SyncService::_applySettings(const Json& block) {
    const std::optional<std::int64_t> at = blockTime(block);
    // `remote` is set only if the time was readable, so the check below also covers the uses of
    // *at.
    std::optional<LibraryState> remote = at ? settingsOf(block) : std::nullopt;
    if (!remote) {
        logLine(kLog, "synced settings unreadable; kept local");
        co_return false;
    }
    // A newer local choice stays and still counts as whole. With local time 200, a block from 150
    // is ignored, while one from 200 or later is taken.
    if (*at < _settingsUpdatedAt) {
        co_return true;
    }
    if (*remote != _p.local.settings()) {
        try {
            Future<void> applied = _p.local.applySettings(*remote);
            co_await applied;
        } catch (...) {
            // The local time stays, so the next answer brings the block again.
            logLine(kLog, kApplyFailed + errorText(std::current_exception()));
            co_return false;
        }
    }
    // The server's time is adopted even when the content was equal, so both sides carry the same
    // time from then on.
    _settingsUpdatedAt = *at;
    co_return true;
}

bool SyncService::_applyStats(const Json& block) {
    if (!block.is_object()) {
        logLine(kLog, "synced stats unreadable; kept local");
        return false;
    }
    bool whole = true;
    const StatsById local = _p.local.stats();
    StatsById taken;
    for (const auto& [id, value] : block.items()) {
        std::optional<PetStats> remote =
            value.is_object() ? PetStats::fromJson(value) : std::nullopt;
        if (!remote) {
            // An unreadable record is passed over and the rest still apply, but the result is
            // false, which keeps the service dirty.
            whole = false;
            continue;
        }
        const PetStats* kept = findStats(local, id);
        // An unknown id is taken at once. A known one needs a time no older than the local record
        // and different content, so equal records cause no save.
        if (kept == nullptr || (remote->updatedAtMs() >= kept->updatedAtMs() && *remote != *kept)) {
            putStats(taken, id, *remote);
        }
    }
    if (!taken.empty()) {
        try {
            _p.local.applyStats(taken);
        } catch (...) {
            logLine(kLog, kApplyFailed + errorText(std::current_exception()));
            return false;
        }
    }
    return whole;
}

bool SyncService::_applyVoice(const Json& block) {
    const std::optional<std::int64_t> at = blockTime(block);
    const Json* choices = at ? member(block, "choices") : nullptr;
    // An empty list is accepted as no choices, the same as an empty object; a list with entries is
    // not.
    const bool readable =
        choices != nullptr && (choices->is_object() || (choices->is_array() && choices->empty()));
    if (!readable) {
        logLine(kLog, "synced voices unreadable; kept local");
        return false;
    }
    bool whole = true;
    VoiceChoices remote;
    if (choices->is_object()) {
        for (const auto& [petId, voice] : choices->items()) {
            if (voice.is_string()) {
                remote.emplace_back(petId, voice.get<std::string>());
            } else {
                // A voice that is not text is left out while the others still apply. As
                // applyVoices replaces every choice, that pet then loses its local voice too.
                whole = false;
            }
        }
    }
    if (*at < _voiceUpdatedAt) {
        return whole;
    }
    if (!sameChoices(remote, _p.local.voices())) {
        try {
            _p.local.applyVoices(std::move(remote));
        } catch (...) {
            // The choices apply in memory; the file is written again by the next change.
            logLine(kLog, kApplyFailed + errorText(std::current_exception()));
            whole = false;
        }
    }
    // Unlike settings, the time advances even when applyVoices threw, because the choices are in
    // effect by then and only their saving failed.
    _voiceUpdatedAt = *at;
    return whole;
}

}  // namespace kibbo
