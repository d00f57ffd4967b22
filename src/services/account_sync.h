#pragma once

#include "core/async/future.h"
#include "core/local_time.h"
#include "services/api_result.h"

#include <optional>

namespace kibbo {

// What the account keeper needs of cloud sync. Loop thread only.
class AccountSync {
  public:
    virtual ~AccountSync() = default;
    // Runs an exchange now, or joins the running one.
    virtual Future<ApiResult> syncNow() = 0;
    // Syncs when signed in, changed and due; completes when done.
    virtual Future<void> maybeSync() = 0;
    // The account was forgotten: the next one starts from version 0.
    virtual void signedOut() = 0;
    virtual std::optional<TimePoint> lastSyncAt() const = 0;
    virtual bool syncing() const = 0;
};

// A sync that never syncs, for a client without local state to sync: a manual sync says so.
class NoCloudSync final : public AccountSync {
  public:
    Future<ApiResult> syncNow() override;
    Future<void> maybeSync() override { return readyFuture(); }
    void signedOut() override {}
    std::optional<TimePoint> lastSyncAt() const override { return std::nullopt; }
    bool syncing() const override { return false; }
};

}  // namespace kibbo
