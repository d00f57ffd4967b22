#pragma once

// The status line of a custom request as the mine page shows it.

#include "domain/custom_order.h"

#include <string>

namespace kibbo::ui {

// Progress while generating ("生成中（参考图 2/3）", "生成中（动作 1/5）"), the failure
// line, or the status's label.
std::string requestStatusText(const CustomRequestInfo& request);

}  // namespace kibbo::ui
