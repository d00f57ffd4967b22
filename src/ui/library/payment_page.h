#pragma once

// The payment page: the order's amount, its QR code with the countdown, and the way back
// to a fresh code once it expired. The page owns its model while shown; the first time the
// model says paid while the page is there, `onPaid` runs (once).

#include "app/main_window/custom_flow/pay_model.h"
#include "core/subscription.h"
#include "ui/library/flow_page.h"

#include <functional>
#include <memory>

namespace kibbo::ui {

class ThemeButton;

class PaymentPage : public FlowPage {
  public:
    static constexpr int kQrSide = 220;

    // `title` is the request's name and the plan's; `hint` goes under the countdown.
    PaymentPage(const QString& title, PayOrder order, std::unique_ptr<PayBackend> backend,
                const QString& hint, std::function<void()> onPaid, std::function<void()> back,
                QWidget* parent = nullptr);
    ~PaymentPage() override;

    PayModel& model() const { return *_model; }
    QLabel* amount() const { return _amount; }
    QLabel* qrCode() const { return _qr; }
    ThemeButton* refreshButton() const { return _refresh; }
    QLabel* countdown() const { return _countdown; }
    QLabel* messageLine() const { return _message; }

  private:
    void _changed();
    void _showCode();

    std::unique_ptr<PayBackend> _backend;
    std::unique_ptr<PayModel> _model;
    std::function<void()> _onPaid;
    bool _left = false;
    std::string _codeShown;
    Subscription _subscription;
    QLabel* _amount;
    QLabel* _qr;
    ThemeButton* _refresh;
    Spinner* _spinner;
    QLabel* _countdown;
    QLabel* _message;
};

// The last page of the flow: the request is filed and paid.
class SubmittedPage : public FlowPage {
  public:
    explicit SubmittedPage(std::function<void()> showMine, QWidget* parent = nullptr);
    QAbstractButton* showMineButton() const { return _button; }

  private:
    QAbstractButton* _button;
};

}  // namespace kibbo::ui
