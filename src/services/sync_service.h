#pragma once

// Cloud sync: while signed in, the library settings, the care records and the voice
// choices follow the account. Local changes set a dirty mark; a sync sends the whole
// local document with the last version seen and applies the service's answer block by
// block, the newer side winning. Times and the version survive restarts in
// <data folder>/sync_meta.json. Loop thread only.

#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/json.h"
#include "services/account_sync.h"
#include "services/api_client.h"
#include "services/sync_local.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kibbo {

// Character ids that may leave the machine: "^[a-z0-9-]{1,64}$".
bool isServerPetId(std::string_view id);

class SyncService final : public AccountSync {
  public:
    // The least time between two attempts started by the minute tick.
    static constexpr Duration kMinInterval = std::chrono::seconds(300);

    struct Parts {
        std::string dataFolder;
        ApiClient& api;
        SyncLocal& local;
        // settings.json and voice.json: their modification times stand for the change
        // times when there is no sync_meta.json yet.
        std::string settingsFile;
        std::function<bool()> signedIn;
        std::string voiceFile;
    };

    // Loads sync_meta.json; one that does not read is quarantined and sync starts over.
    explicit SyncService(Parts parts, Loop& loop = Loop::current());

    // Sends the local document now; joins the exchange that runs. Never fails: every
    // failure is a result, and leaves the changes marked for next time.
    Future<ApiResult> syncNow() override;
    // Syncs when signed in, changed, idle and kMinInterval after the last attempt.
    Future<void> maybeSync() override;
    // Forgets the version and the last sync; the changes stay marked.
    void signedOut() override;
    std::optional<TimePoint> lastSyncAt() const override;
    bool syncing() const override { return _running.has_value(); }

    // What the application changed itself; ignored while a received document applies.
    void settingsChanged();
    void statsChanged();
    void voiceChanged();

    // The document of the local state as it would be sent now.
    Json buildDoc() const;

    bool dirty() const { return _dirty; }
    std::int64_t version() const { return _version; }
    std::int64_t settingsUpdatedAt() const { return _settingsUpdatedAt; }
    std::int64_t voiceUpdatedAt() const { return _voiceUpdatedAt; }
    const std::string& metaFile() const { return _metaFile; }

  private:
    Future<ApiResult> _sync();
    // Applies the service's document; false when a block or an entry did not read or
    // did not apply, so that the local side goes out again next time.
    Future<bool> _apply(Json doc);
    Future<bool> _applySettings(const Json& block);
    bool _applyStats(const Json& block);
    bool _applyVoice(const Json& block);
    void _changed();
    void _load();
    void _save() const;
    std::int64_t _nowMs() const;

    Parts _p;
    Loop& _loop;
    std::string _metaFile;
    std::int64_t _settingsUpdatedAt = 0;
    std::int64_t _voiceUpdatedAt = 0;
    std::int64_t _version = 0;
    std::int64_t _lastSyncAtMs = 0;
    // Steady time, so a change of the system clock neither blocks nor hastens attempts.
    std::optional<SteadyTime> _lastAttempt;
    bool _dirty = false;
    std::uint64_t _changes = 0;
    bool _applying = false;
    std::optional<Future<ApiResult>> _running;
};

}  // namespace kibbo
