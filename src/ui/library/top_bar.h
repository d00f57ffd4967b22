#pragma once

// The top bar (56 high): the group switch on the discover tab or the title "我的" on the
// mine tab, and the account chip at the right end. Also the ready banner below it.

#include "ui/library/library_screen.h"

#include <QVariantAnimation>
#include <QWidget>

class QLabel;

namespace kibbo::ui {

class ThemeButton;

// "宠物" and "人物" as two segments; the selected one filled dark brown. The fill slides
// to a new selection over 180 ms.
class GroupSwitch : public QWidget {
  public:
    explicit GroupSwitch(std::function<void(Group)> onPick, QWidget* parent = nullptr);
    void setGroup(Group group);
    Group group() const { return _group; }
    QSize sizeHint() const override { return {200, 38}; }
    // Where a segment is, for clicks in tests.
    QRect segmentRect(Group group) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void(Group)> _onPick;
    Group _group = Group::pets;
    bool _placed = false;
    QVariantAnimation _slide;  // the fill's left edge as a fraction, 0 pets .. 1 people
};

// The avatar, the masked phone or "登录", and a drop-down arrow.
class AccountChip : public QWidget {
  public:
    explicit AccountChip(std::function<void()> onTap, QWidget* parent = nullptr);
    void setAccount(const AccountInfo& account);
    QString text() const { return _text; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> _onTap;
    QString _text;
};

class TopBar : public QWidget {
  public:
    static constexpr int kHeight = 56;

    // `openLogin` is what the chip does when signed out.
    TopBar(const LibraryActions& actions, std::function<void()> openLogin,
           QWidget* parent = nullptr);
    void showScreen(const LibraryScreen& screen);

    GroupSwitch* groupSwitch() const { return _switch; }
    AccountChip* accountChip() const { return _chip; }
    QLabel* title() const { return _title; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    GroupSwitch* _switch;
    QLabel* _title;
    AccountChip* _chip;
    bool _signedIn = false;
};

// Shown while a delivered custom pet waits: "你的「name」做好了", "换它陪我" and a close.
class ReadyBanner : public QWidget {
  public:
    ReadyBanner(const LibraryActions& actions, QWidget* parent = nullptr);
    void setName(const QString& name);
    QString text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* _text;
};

}  // namespace kibbo::ui
