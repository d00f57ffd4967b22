#pragma once

// The library window's root view: the main screen (sidebar; top bar, ready banner and the
// page of the tab) and the pages pushed above it, with the message bar over everything.
// It rebuilds the main screen on every change of its source, closes every pushed page
// when asked to, and shows each message once.

#include "core/subscription.h"
#include "ui/library/library_screen.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;

namespace kibbo::ui {

class DiscoverPage;
class MessageBar;
class MinePage;
class ReadyBanner;
class Sidebar;
class TopBar;

class LibraryView : public QWidget {
  public:
    explicit LibraryView(LibrarySource& source, QWidget* parent = nullptr);
    ~LibraryView() override;

    // Pushes a page made by `make` (given the function that pops it) above the rest.
    void push(const std::function<QWidget*(std::function<void()> pop)>& make);
    // Pops the top page; the main screen never goes.
    void pop();
    void popAll();
    int pushedCount() const { return static_cast<int>(_pages.size()); }
    QWidget* topPage() const { return _pages.empty() ? nullptr : _pages.back(); }

    // The sign-in page, with its old error cleared first; `reason` replaces the subtitle.
    void openLogin(std::optional<QString> reason = std::nullopt);

    // The custom-order entry: signed out, the mine tab and the sign-in page with its
    // reason first.
    void openCustom();

    Sidebar* sidebar() const { return _sidebar; }
    TopBar* topBar() const { return _topBar; }
    ReadyBanner* readyBanner() const { return _ready; }
    DiscoverPage* discoverPage() const { return _discover; }
    MinePage* minePage() const { return _mine; }
    MessageBar* messageBar() const { return _message; }
    QWidget* mainScreen() const { return _main; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _changed();
    void _rebuild(const LibraryScreen& screen);

    LibrarySource& _source;
    QWidget* _main;
    Sidebar* _sidebar;
    TopBar* _topBar;
    ReadyBanner* _ready;
    QStackedWidget* _tabs;
    DiscoverPage* _discover;
    MinePage* _mine;
    MessageBar* _message;
    std::vector<QWidget*> _pages;  // pushed, bottom to top
    Subscription _subscription;
};

}  // namespace kibbo::ui
