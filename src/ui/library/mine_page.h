#pragma once

// The mine page: the account card, "我的定制" when signed in with requests, "我领养的"
// with the adopted pets, and "退出程序" fixed below the scrolling part.

#include "ui/library/library_screen.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kibbo::ui {

class PetGrid;
class ThemeButton;

// "同步中…", "尚未同步" or "上次同步：MM-dd HH:mm" in local time.
QString syncLineFor(const AccountInfo& account);

// Signed out: the sign-in entry. Signed in: avatar, phone, sync line, "立即同步",
// "退出登录" and the account error.
class AccountCard : public QWidget {
  public:
    AccountCard(const LibraryActions& actions, std::function<void()> openLogin,
                QWidget* parent = nullptr);
    void showScreen(const LibraryScreen& screen);

    QWidget* signInEntry() const { return _entry; }
    QWidget* signedInPart() const { return _signedIn; }
    QLabel* phone() const { return _phone; }
    QLabel* syncLine() const { return _sync; }
    QLabel* error() const { return _error; }
    ThemeButton* syncButton() const { return _syncNow; }
    ThemeButton* logoutButton() const { return _logout; }

  private:
    QWidget* _entry;
    QWidget* _signedIn;
    QLabel* _phone;
    QLabel* _sync;
    QLabel* _error;
    ThemeButton* _syncNow;
    ThemeButton* _logout;
};

// "我的定制": one card per request, no actions.
class RequestList : public QWidget {
  public:
    explicit RequestList(QWidget* parent = nullptr);
    void setRows(const std::vector<RequestRow>& rows);
    int rowCount() const { return static_cast<int>(_rows.size()); }
    // Title, subtitle and status of a row, as shown.
    QStringList rowTexts(int index) const;

  private:
    QVBoxLayout* _column;
    std::vector<QWidget*> _rows;
};

class MinePage : public QWidget {
  public:
    MinePage(const LibraryActions& actions, std::function<void()> openLogin,
             QWidget* parent = nullptr);
    void showScreen(const LibraryScreen& screen);

    AccountCard* accountCard() const { return _account; }
    RequestList* requests() const { return _requests; }
    PetGrid* grid() const { return _grid; }
    QLabel* emptyText() const { return _empty; }
    ThemeButton* quitButton() const { return _quit; }

  private:
    QScrollArea* _scroll;
    AccountCard* _account;
    QLabel* _requestsHeading;
    RequestList* _requests;
    PetGrid* _grid;
    QLabel* _empty;
    ThemeButton* _quit;
};

}  // namespace kibbo::ui
