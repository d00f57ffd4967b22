/*
 * Answers a manual sync at once with an already completed refusal.
 */
#include "services/account_sync.h"

namespace kibbo {

Future<ApiResult> NoCloudSync::syncNow() {
    return readyFuture(ApiResult(ApiError{-1, "同步暂不可用", nullptr}));
}

}  // namespace kibbo
