#pragma once

// The custom-order pages on the library view's stack: form, then plans, then payment,
// ending on the submitted page, whose button closes them all and shows the mine tab.
// Closing the form, the plans or the payment page reloads the request list.

#include "app/main_window/custom_flow/custom_deps.h"
#include "domain/custom_order.h"

namespace kibbo::ui {

class LibrarySource;
class LibraryView;

// What the payment page says under its countdown. Unpaid requests are not listed under
// "我的定制", so the way back to paying is the plan page behind this one.
inline constexpr const char* kPaymentHint = "支付完成后会自动跳转；返回上一页可重新选择套餐并支付";

// Pushes the form. `view`, `source` and `deps` outlive the pages.
void openCustomFlow(LibraryView& view, LibrarySource& source, CustomDeps& deps);
// Pushes the plans of a filed request.
void openPlans(LibraryView& view, LibrarySource& source, CustomDeps& deps,
               const CustomRequestInfo& request);

}  // namespace kibbo::ui
