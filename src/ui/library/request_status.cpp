#include "ui/library/request_status.h"

#include <algorithm>

namespace kibbo::ui {
namespace {

std::string labelOf(CustomStatus status) {
    switch (status) {
        case CustomStatus::draft:
        case CustomStatus::pendingPayment:
            return "待支付";
        case CustomStatus::paid:
            return "待生成";
        case CustomStatus::generating:
            return "生成中";
        case CustomStatus::review:
            return "审核中";
        case CustomStatus::delivered:
            return "已完成";
        case CustomStatus::failed:
            return "生成失败";
        case CustomStatus::refunded:
            return "已退款";
    }
    return {};
}

}  // namespace

std::string requestStatusText(const CustomRequestInfo& request) {
    const std::int64_t total = std::max<std::int64_t>(request.stageTotal.value_or(0), 0);
    const std::int64_t done = std::clamp<std::int64_t>(request.stageDone.value_or(0), 0, total);
    const std::string progress = std::to_string(done) + "/" + std::to_string(total) + "）";
    if (request.status == CustomStatus::generating && total > 0 && request.stage == "refs") {
        return "生成中（参考图 " + progress;
    }
    if (request.status == CustomStatus::generating && total > 0 && request.stage == "video") {
        return "生成中（动作 " + progress;
    }
    if (request.status == CustomStatus::failed) {
        return "生成失败（我们会联系你处理或退款）";
    }
    return labelOf(request.status);
}

}  // namespace kibbo::ui
