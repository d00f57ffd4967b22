#include "ui/library/narrow_page.h"

#include "ui/library/library_theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kibbo::ui {

NarrowPage::NarrowPage(QWidget* content, QWidget* parent) : QWidget(parent), _content(content) {
    const LibraryTheme& t = libraryTheme();
    setObjectName("narrowPage");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.page);
    setPalette(pal);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName("narrowInner");
    inner->setStyleSheet(QString("#narrowInner { background: %1; }").arg(cssColour(t.page)));
    fillWithPage(scroll->viewport());
    content->setParent(inner);
    content->setMaximumWidth(kMaxWidth);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(24, 0, 24, 0);
    row->addStretch(1);
    row->addWidget(content, 100);
    row->addStretch(1);
    scroll->setWidget(inner);

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
}

}  // namespace kibbo::ui
