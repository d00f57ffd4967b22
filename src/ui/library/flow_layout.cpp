/*
 * Measuring and placing share one pass, _place, so the height promised by heightForWidth matches
 * what setGeometry lays out. The layout owns its items until takeAt hands them over.
 */
#include "ui/library/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kibbo::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return _place(QRect(0, 0, width, 0), false);
}

// The largest single item, not the sum, so the layout can shrink to one item per line.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int FlowLayout::_place(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        // With width 200, gap 10 and items 90 wide, the second ends at 190 and fits; the third
        // would end at 290 and wraps. A line's first item never wraps, however wide.
        if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
            x = rect.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + _gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

}  // namespace kibbo::ui
