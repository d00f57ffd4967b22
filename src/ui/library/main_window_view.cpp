#include "ui/library/main_window_view.h"

#include "core/start_trace.h"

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

void MainWindowView::showEvent(QShowEvent* event) {
    _paintedSinceShown = false;
    QWidget::showEvent(event);
}

// Marked for the measurement of opening the window from the tray.
void MainWindowView::paintEvent(QPaintEvent* event) {
    if (!_paintedSinceShown) {
        _paintedSinceShown = true;
        startMark("library painted");
    }
    QWidget::paintEvent(event);
}

}  // namespace kibbo::ui
