#include "ui/library/main_window_view.h"

#include "core/start_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace kibbo::ui {

MainWindowView::MainWindowView(MainWindowModel& model, QWidget* parent)
    : QWidget(parent),
      _source(std::make_unique<ModelLibrarySource>(model)),
      _screens(new LibraryView(*_source, this)) {
    setWindowTitle("Tovali");
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(_screens);
}

// The screens go first: they listen to the source.
MainWindowView::~MainWindowView() {
    delete _screens;
}

// The screens' widgets cover this one, so the first paint after each show is caught
// wherever it lands in the window: marked for timing the window's opening from the tray.
void MainWindowView::showEvent(QShowEvent* event) {
    if (!_awaitingPaint) {
        _awaitingPaint = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        _awaitingPaint = false;
        QCoreApplication::instance()->removeEventFilter(this);
        startMark("library painted");
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kibbo::ui
