/*
 * Stands in for what lies behind a library view: a test edits `state` and calls notify(),
 * listeners read screen() again, and what the view does comes back as lines of text in `calls`, in
 * order. The actions only record, except that clearing the account error also changes `state`. The
 * message and the close flag are handed out once and then reset.
 */
#pragma once

// A library source whose screen the test sets and whose actions it records.

#include "core/listener_list.h"
#include "ui/library/library_screen.h"

#include <string>
#include <vector>

namespace kibbo::test {

class FakeLibrarySource : public ui::LibrarySource {
  public:
    FakeLibrarySource() {
        // Copied into each action below. It holds `this`, so the actions stay tied to this object
        // and a copy of the fake would still record into the original.
        auto record = [this](std::string call) { calls.push_back(std::move(call)); };
        _actions.setTab = [record](int tab) { record("setTab " + std::to_string(tab)); };
        _actions.setGroup = [record](Group group) {
            record(std::string("setGroup ") + std::string(labelOf(group)));
        };
        _actions.setCategory = [record](Category category) {
            record(std::string("setCategory ") + std::string(labelOf(category)));
        };
        _actions.card.adopt = [record](const std::string& id) { record("adopt " + id); };
        _actions.adoptReady = [record] { record("adoptReady"); };
        _actions.dismissReady = [record] { record("dismissReady"); };
        _actions.openCustom = [record] { record("openCustom"); };
        _actions.requireLogin = [record] { record("requireLogin"); };
        _actions.loadCustoms = [record] { record("loadCustoms"); };
        _actions.syncNow = [record] { record("syncNow"); };
        _actions.logout = [record] { record("logout"); };
        _actions.quit = [record] { record("quit"); };
        // The bar separates the two inputs: phone "555" with code "12" is recorded as "login
        // 555|12".
        _actions.login = [record](const QString& phone, const QString& code) {
            record("login " + phone.toStdString() + "|" + code.toStdString());
        };
        _actions.sendCode = [record](const QString& phone) {
            record("sendCode " + phone.toStdString());
        };
        // Removes the error from `state` so the next screen() lacks it, but tells no listener; a
        // test that wants the view to follow calls notify().
        _actions.clearAccountError = [this, record] {
            record("clearAccountError");
            state.accountError.reset();
        };
    }

    ui::LibraryScreen screen() const override { return state; }
    const ui::LibraryActions& actions() const override { return _actions; }
    Subscription listen(std::function<void()> listener) override {
        return _listeners.add(std::move(listener));
    }
    // Empties the field as it reads it, so a second call returns nothing until the test sets
    // another message.
    std::optional<std::string> takeMessage() override {
        return std::exchange(message, std::nullopt);
    }
    bool takeCloseFlow() override { return std::exchange(closeFlow, false); }
    CustomDeps* customDeps() const override { return deps; }

    // Changing `state` alone reaches nobody; call this afterwards.
    void notify() { _listeners.notify(); }
    // Lets a test see whether a view has subscribed or has dropped its subscription.
    std::size_t listenerCount() const { return _listeners.size(); }

    ui::LibraryScreen state;
    std::optional<std::string> message;
    bool closeFlow = false;
    CustomDeps* deps = nullptr;  // none: the window offers no custom orders
    std::vector<std::string> calls;

  private:
    ui::LibraryActions _actions;
    ListenerList<> _listeners;
};

}  // namespace kibbo::test
