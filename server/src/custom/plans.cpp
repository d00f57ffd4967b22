/*
 * Holds the fixed list of plans and finds one by its code. makePlan builds each plan's JSON once,
 * beside the typed fields that server code reads.
 */
#include "custom/plans.h"

namespace kibbo::server {
namespace {

Plan makePlan(const char* code, const char* name, std::int64_t cents, const char* subtitle,
              std::vector<std::string> tags, std::vector<std::string> features, int fidelity,
              int revisions, const char* badge, const char* icon) {
    nlohmann::ordered_json w;
    w["code"] = code;
    w["name"] = name;
    w["price_cents"] = cents;
    w["subtitle"] = subtitle;
    w["tags"] = tags;
    w["features"] = features;
    // Derived from the list, so it cannot drift from it: 5 for "standard", 8 for "pro".
    w["feature_count"] = features.size();
    w["fidelity"] = fidelity;
    w["revisions"] = revisions;
    // A null pointer must not reach the JSON string constructor, so no badge becomes JSON null.
    w["badge"] = badge == nullptr ? nlohmann::ordered_json() : nlohmann::ordered_json(badge);
    w["icon"] = icon;
    return Plan{code, name, cents, std::move(w)};
}

}  // namespace

const std::vector<Plan>& customPlans() {
    // Built on the first call and kept until the program ends, so pointers from findPlan stay
    // valid. Prices are in cents: 2990 is 29.90.
    static const std::vector<Plan> plans = {
        makePlan("standard", "标准版", 2990, "日常陪伴，常用动作齐全", {"快速出图"},
                 {"站立", "行走", "睡觉", "吃饭", "卖萌"}, 90, 1, nullptr, "standard"),
        makePlan("pro", "尊享版", 9900, "高还原度，更多动作与互动", {"更像它", "优先制作"},
                 {"站立", "行走", "睡觉", "吃饭", "卖萌", "喝水", "撒娇", "专属语音"}, 98, 3,
                 "推荐", "pro"),
    };
    return plans;
}

const Plan* findPlan(const std::string& code) {
    for (const Plan& p : customPlans()) {
        if (p.code == code) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace kibbo::server
