#pragma once

// The library window's root: the screens over the window's model.

#include "ui/library/library_view.h"
#include "ui/library/model_library_source.h"

#include <QWidget>

#include <memory>

namespace kibbo::ui {

class MainWindowView : public QWidget {
  public:
    // `model` must outlive the view.
    explicit MainWindowView(MainWindowModel& model, QWidget* parent = nullptr);
    ~MainWindowView() override;

    LibraryView* screens() const { return _screens; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool _awaitingPaint = false;
    std::unique_ptr<ModelLibrarySource> _source;
    LibraryView* _screens;
};

}  // namespace kibbo::ui
