#pragma once

// The sign-in page, pushed in the narrow frame: logo, title, subtitle (a reason or the
// default line), phone and code fields, the code button with its countdown, the error
// line, "登录" and the footnote. The number and the code go to the model as typed; it
// checks them. The page closes itself once, when a signed-in account arrives.

#include "core/subscription.h"
#include "ui/library/library_screen.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kibbo::ui {

class ThemeButton;

class SignInPage : public QWidget {
  public:
    // `close` pops the page; it is called at most once by the page itself.
    SignInPage(LibrarySource& source, std::optional<QString> reason, std::function<void()> close,
               QWidget* parent = nullptr);
    ~SignInPage() override;

    QLineEdit* phoneField() const { return _phone; }
    QLineEdit* codeField() const { return _code; }
    ThemeButton* codeButton() const { return _codeButton; }
    ThemeButton* signInButton() const { return _signIn; }
    QLabel* subtitle() const { return _subtitle; }
    QLabel* errorLine() const { return _error; }
    QToolButton* backButton() const { return _back; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _changed();
    void _submit();

    LibrarySource& _source;
    std::function<void()> _close;
    bool _popped = false;
    bool _busy = false;
    Subscription _subscription;
    QLineEdit* _phone;
    QLineEdit* _code;
    ThemeButton* _codeButton;
    ThemeButton* _signIn;
    QLabel* _subtitle;
    QLabel* _error;
    QToolButton* _back;
};

}  // namespace kibbo::ui
