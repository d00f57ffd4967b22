#pragma once

// What the library window shows, as plain values, and the actions it can ask for. The
// window's root view reads a LibrarySource; the model's adapter is one.

#include "core/subscription.h"
#include "domain/library_state.h"
#include "ui/library/pet_card_input.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {
struct CustomDeps;
}

namespace kibbo::ui {

struct AccountInfo {
    std::optional<std::string> phoneMasked;  // signed in when set
    bool syncing = false;
    std::optional<std::int64_t> lastSyncAtMs;  // Unix milliseconds; none: never synced

    bool signedIn() const { return phoneMasked.has_value(); }
};

// One row of "我的定制".
struct RequestRow {
    QString name;
    QString subtitle;  // species label, then " · " and the plan when there is one
    QString status;    // the status line
    bool failed = false;
    QString coverPath;  // a local picture, or empty for the paw
};

struct LibraryScreen {
    int tab = 0;  // 0 discover, 1 mine
    Category category = Category::allPets;
    std::vector<PetCardInput> plaza;
    std::vector<PetCardInput> mine;
    std::optional<std::string> readyPetName;
    AccountInfo account;
    bool accountBusy = false;
    std::optional<std::string> accountError;
    int codeWait = 0;
    std::vector<RequestRow> customs;
    // The sidebar's mascot: a picture, shown round for people with a card picture.
    QString mascotPath;
    bool mascotRound = false;

    Group group() const { return groupOf(category); }
};

struct LibraryActions {
    std::function<void(int)> setTab;
    std::function<void(Group)> setGroup;
    std::function<void(Category)> setCategory;
    PetCardActions card;
    std::function<void()> adoptReady;
    std::function<void()> dismissReady;
    // The custom-order entry when signed in; signed out, the view asks for a sign-in.
    std::function<void()> openCustom;
    std::function<void()> requireLogin;  // shows the mine tab
    std::function<void()> loadCustoms;   // reloads the request list
    std::function<void()> syncNow;
    std::function<void()> logout;
    std::function<void()> quit;
    std::function<void(const QString& phone, const QString& code)> login;
    std::function<void(const QString& phone)> sendCode;
    std::function<void()> clearAccountError;
};

// The window's model as the views see it.
class LibrarySource {
  public:
    virtual ~LibrarySource() = default;
    virtual LibraryScreen screen() const = 0;
    virtual const LibraryActions& actions() const = 0;
    // Called after every change, synchronously.
    [[nodiscard]] virtual Subscription listen(std::function<void()> listener) = 0;
    // One-shot signals: each is answered once.
    virtual std::optional<std::string> takeMessage() = 0;
    virtual bool takeCloseFlow() = 0;
    // What the custom-order pages work with; none when the window offers no custom
    // orders.
    virtual CustomDeps* customDeps() const { return nullptr; }
};

}  // namespace kibbo::ui
