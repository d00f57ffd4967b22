/*
 * Chains the pages by handing each one callbacks that push the next, so the pages themselves know
 * nothing of the order. Pages stay on the stack beneath the one they opened, which is why going
 * back from payment lands on the plans. The callbacks hold the view, source and deps by reference,
 * but copy the request, plan and order, which may not outlive the call that delivered them.
 */
#include "ui/library/custom_flow.h"

#include "core/log.h"
#include "ui/library/custom_form_page.h"
#include "ui/library/library_screen.h"
#include "ui/library/library_view.h"
#include "ui/library/payment_page.h"
#include "ui/library/plan_page.h"

namespace kibbo::ui {
namespace {

constexpr const char* kLog = "kibbo.custom";

std::string requestText(const CustomRequestInfo& request) {
    return "request " + std::to_string(request.id);
}

void reloadRequests(LibrarySource& source) {
    // The action may be unset; then closing a page simply reloads nothing.
    if (source.actions().loadCustoms) {
        source.actions().loadCustoms();
    }
}

// Replaces the top page (the one asking) with the submitted page.
void showSubmitted(LibraryView& view, LibrarySource& source) {
    // Popping first means the asking page is not left under the submitted one: form, plans,
    // payment becomes form, plans, submitted, and when the plan page asks directly, form,
    // submitted.
    view.pop();
    view.push([&view, &source](std::function<void()>) -> QWidget* {
        return new SubmittedPage([&view, &source] {
            // Clears the whole stack, including the form and any plans still underneath, before
            // the tab is switched.
            view.popAll();
            if (source.actions().setTab) {
                source.actions().setTab(1);
            }
        });
    });
}

}  // namespace

void openCustomFlow(LibraryView& view, LibrarySource& source, CustomDeps& deps) {
    view.push([&view, &source, &deps](std::function<void()> pop) -> QWidget* {
        return new CustomFormPage(
            deps,
            [&view, &source, &deps](const CustomRequestInfo& request) {
                logLine(kLog, requestText(request) + " filed");
                // The form is not popped, so the plans' back button returns to it.
                openPlans(view, source, deps, request);
            },
            [pop, &source] {
                pop();
                reloadRequests(source);
            });
    });
}

void openPlans(LibraryView& view, LibrarySource& source, CustomDeps& deps,
               const CustomRequestInfo& request) {
    view.push([&view, &source, &deps, request](std::function<void()> pop) -> QWidget* {
        // Runs once the plan page has both a plan and its order; the payment page is then built
        // from these copies, whatever happens to the arguments.
        auto onOrdered = [&view, &source, &deps, request](const CustomPlan& plan,
                                                          const PayOrder& order) {
            logLine(kLog, requestText(request) + " ordered with plan " + plan.code);
            const QString title = QString::fromStdString(request.name + " · " + plan.name);
            view.push([&view, &source, &deps, request, plan, order,
                       title](std::function<void()> popPayment) -> QWidget* {
                return new PaymentPage(
                    title, order,
                    std::make_unique<CustomPayBackend>(deps.service, request.id, plan.code),
                    QString::fromUtf8(kPaymentHint),
                    [&view, &source, request] {
                        logLine(kLog, requestText(request) + " paid");
                        showSubmitted(view, source);
                    },
                    [popPayment, &source] {
                        popPayment();
                        reloadRequests(source);
                    });
            });
        };
        // The plan page has two ways forward: an order leads to payment, while the other callback
        // goes straight to the submitted page.
        return new PlanPage(
            deps.service, request, onOrdered, [&view, &source] { showSubmitted(view, source); },
            [pop, &source] {
                pop();
                reloadRequests(source);
            });
    });
}

}  // namespace kibbo::ui
