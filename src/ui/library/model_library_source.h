#pragma once

// The library window's model as its views read it: each notification's screen is made
// from the model's state, and the views' actions call the model.

#include "app/main_window/main_window_model.h"
#include "ui/library/library_screen.h"

#include <map>
#include <vector>

namespace kibbo::ui {

class ModelLibrarySource : public LibrarySource {
  public:
    // The model must outlive the source.
    explicit ModelLibrarySource(MainWindowModel& model);

    LibraryScreen screen() const override;
    const LibraryActions& actions() const override { return _actions; }
    Subscription listen(std::function<void()> listener) override;
    std::optional<std::string> takeMessage() override { return _model.takeMessage(); }
    bool takeCloseFlow() override { return _model.takeCloseFlow(); }
    CustomDeps* customDeps() const override { return _model.customDeps(); }

    // The card of an installed pet, and of a catalog character that is not installed.
    PetCardInput cardOf(const PetPtr& pet) const;
    PetCardInput cardOf(const PaidCharacter& character) const;

  private:
    bool _complete(const PetPtr& pet) const;
    std::optional<std::string> _voiceOf(const Pet& pet) const;

    MainWindowModel& _model;
    LibraryActions _actions;
    // Whether each scanned package is complete, read once per pet record (a rescan
    // makes new records), so a rebuild does not read the disk for every card.
    mutable std::map<const Pet*, std::pair<std::weak_ptr<const Pet>, bool>> _completeness;
};

}  // namespace kibbo::ui
