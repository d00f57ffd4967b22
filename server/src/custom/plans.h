#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kibbo::server {

struct Plan {
    std::string code;
    std::string name;
    std::int64_t priceCents = 0;
    nlohmann::ordered_json wire;  // the plan as the plan list sends it
};

// The plans on offer, in the order the app shows them.
const std::vector<Plan>& customPlans();
// The plan with the code, or null.
const Plan* findPlan(const std::string& code);

}  // namespace kibbo::server
