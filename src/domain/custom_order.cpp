/*
 * Reads custom requests from the service's list and produces the status text shown for each. One
 * table ties every status to its wire value and its label, and both lookups scan it. A request
 * needs its id, name, species and status to read at all, while the optional details may be absent,
 * and statusText later copes with missing or odd progress counts.
 */
#include "domain/custom_order.h"

#include "domain/custom_assets.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kibbo {
namespace {

struct StatusRow {
    CustomStatus status;
    std::string_view wire;
    std::string_view label;
};

// Each enum member needs a row here: without one its wire value would not read and its label would
// be empty. The first two statuses share a label, so a label cannot be turned back into a status.
constexpr std::array<StatusRow, 8> kStatuses{{
    {CustomStatus::draft, "draft", "待支付"},
    {CustomStatus::pendingPayment, "pending_payment", "待支付"},
    {CustomStatus::paid, "paid", "待生成"},
    {CustomStatus::generating, "generating", "生成中"},
    {CustomStatus::review, "review", "审核中"},
    {CustomStatus::delivered, "delivered", "已完成"},
    {CustomStatus::failed, "failed", "生成失败"},
    {CustomStatus::refunded, "refunded", "已退款"},
}};

}  // namespace

std::optional<CustomStatus> customStatusFromWire(std::string_view value) {
    for (const StatusRow& row : kStatuses) {
        if (row.wire == value) {
            return row.status;
        }
    }
    return std::nullopt;
}

std::string_view labelOf(CustomStatus status) {
    for (const StatusRow& row : kStatuses) {
        if (row.status == status) {
            return row.label;
        }
    }
    return {};
}

std::string CustomRequestInfo::statusText() const {
    // Raising a negative total to 0 keeps the bounds of the clamp below in order, as std::clamp
    // requires. Done is then held within 0 to total: 7 of 5 shows as "5/5", and -1 of 5 as "0/5".
    const std::int64_t total = std::max<std::int64_t>(stageTotal.value_or(0), 0);
    const std::int64_t done = std::clamp<std::int64_t>(stageDone.value_or(0), 0, total);
    // Carries only the closing bracket; the opening one comes with the stage text in the branches
    // below.
    const std::string progress = std::to_string(done) + "/" + std::to_string(total) + "）";
    // A total of zero or an unknown stage skips both progress branches, and the plain label is
    // shown instead of "0/0".
    if (status == CustomStatus::generating && total > 0 && stage == "refs") {
        return "生成中（参考图 " + progress;
    }
    if (status == CustomStatus::generating && total > 0 && stage == "video") {
        return "生成中（动作 " + progress;
    }
    if (status == CustomStatus::failed) {
        return "生成失败（我们会联系你处理或退款）";
    }
    return std::string(labelOf(status));
}

std::optional<CustomRequestInfo> CustomRequestInfo::fromJson(const Json& value) {
    const auto id = readInt(value, "id");
    auto name = readString(value, "name");
    const auto speciesName = readString(value, "species");
    const auto statusName = readString(value, "status");
    if (!id || !name || !speciesName || !statusName) {
        return std::nullopt;
    }
    const auto species = speciesNamed(*speciesName);
    const auto status = customStatusFromWire(*statusName);
    // A status or species that this build does not know drops the request instead of showing it
    // under a wrong one.
    if (!species || !status) {
        return std::nullopt;
    }
    CustomRequestInfo r;
    r.id = *id;
    r.name = std::move(*name);
    r.species = *species;
    r.status = *status;
    r.planCode = readString(value, "plan_code");
    r.planName = readString(value, "plan_name");
    r.coverUrl = readString(value, "cover_url");
    // A pet id of another form leaves the field empty but keeps the request.
    if (auto petId = readString(value, "pet_id"); petId && isCustomPetId(*petId)) {
        r.petId = std::move(petId);
    }
    r.stage = readString(value, "stage");
    r.stageDone = readInt(value, "stage_done");
    r.stageTotal = readInt(value, "stage_total");
    return r;
}

std::vector<CustomRequestInfo> customRequestsFrom(const Json& data) {
    std::vector<CustomRequestInfo> out;
    if (!data.is_array()) {
        return out;
    }
    for (const Json& item : data) {
        // Unreadable items are left out without failing the list, so the result can be shorter
        // than `data`.
        if (auto request = CustomRequestInfo::fromJson(item)) {
            out.push_back(std::move(*request));
        }
    }
    return out;
}

}  // namespace kibbo
