#pragma once

// A white rounded card with a beige edge; taps call `onTap` when given.

#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>

namespace kibbo::ui {

class RoundCard : public QWidget {
  public:
    explicit RoundCard(QWidget* parent, std::function<void()> onTap = {});
    // The edge: beige and 1 wide unless set.
    void setEdge(const QColor& colour, qreal width);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> _onTap;
    std::optional<QColor> _edge;
    qreal _edgeWidth = 1;
};

}  // namespace kibbo::ui
