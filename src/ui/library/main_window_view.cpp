#include "ui/library/main_window_view.h"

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

}  // namespace kibbo::ui
