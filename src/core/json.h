#pragma once

#include <nlohmann/json.hpp>

namespace kibbo {

// Files, the wire and channel values: keys keep their insertion order.
using Json = nlohmann::ordered_json;

}  // namespace kibbo
