#pragma once

// The plan page: the service's plans as cards to choose from, the payment method and the
// order button. The page owns its model while it is shown; an order made while it is
// still there goes to `onOrdered`, an already paid request to `onAlreadyPaid`.

#include "app/main_window/custom_flow/plan_model.h"
#include "core/subscription.h"
#include "ui/library/flow_page.h"

#include <functional>
#include <memory>
#include <vector>

class QPushButton;

namespace kibbo::ui {

class RoundCard;
class Spinner;
class ThemeButton;

class PlanPage : public FlowPage {
  public:
    using OnOrdered = std::function<void(const CustomPlan&, const PayOrder&)>;

    // `service` outlives the page; `back` closes it. Loading starts at once.
    PlanPage(CustomService& service, CustomRequestInfo request, OnOrdered onOrdered,
             std::function<void()> onAlreadyPaid, std::function<void()> back,
             QWidget* parent = nullptr);
    ~PlanPage() override;

    PlanModel& model() const { return *_model; }
    const std::vector<RoundCard*>& planCards() const { return _cards; }
    QPushButton* retryButton() const { return _retry; }
    QLabel* emptyLine() const { return _empty; }
    QLabel* chosenLine() const { return _chosen; }
    QLabel* errorLine() const { return _error; }
    ThemeButton* orderButton() const { return _order; }

  private:
    void _changed();
    void _showPlans();
    void _orderNow();

    std::unique_ptr<PlanModel> _model;
    OnOrdered _onOrdered;
    std::function<void()> _onAlreadyPaid;
    Subscription _subscription;
    Spinner* _spinner;
    QWidget* _emptyBox;
    QLabel* _empty;
    QPushButton* _retry;
    QWidget* _cardBox;
    std::vector<RoundCard*> _cards;
    std::vector<CustomPlan> _plansShown;
    QWidget* _chosenRow;
    QLabel* _chosen;
    QLabel* _chosenPrice;
    QLabel* _error;
    ThemeButton* _order;
};

}  // namespace kibbo::ui
