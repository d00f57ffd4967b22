#pragma once

// The custom request form: name, species, up to three photos and "下一步". The page owns
// its model for as long as it is shown and disposes of it when it goes; a request filed
// while the page is still there goes to `onSubmitted`.

#include "app/main_window/custom_flow/custom_form_model.h"
#include "core/subscription.h"
#include "ui/library/flow_page.h"

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QSpacerItem;

namespace kibbo::ui {

class AddPhotoTile;
class ChoiceChip;
class PhotoTile;
class ThemeButton;

class CustomFormPage : public FlowPage {
  public:
    using OnSubmitted = std::function<void(const CustomRequestInfo&)>;

    // `deps` outlives the page; `back` closes it.
    CustomFormPage(CustomDeps& deps, OnSubmitted onSubmitted, std::function<void()> back,
                   QWidget* parent = nullptr);
    ~CustomFormPage() override;

    CustomFormModel& model() const { return *_model; }
    QLineEdit* nameField() const { return _name; }
    QLabel* counter() const { return _counter; }
    QLabel* nameError() const { return _nameError; }
    const std::vector<ChoiceChip*>& groupChips() const { return _groups; }
    const std::vector<ChoiceChip*>& speciesChips() const { return _species; }
    QLabel* speciesError() const { return _speciesError; }
    const std::vector<PhotoTile*>& photoTiles() const { return _tiles; }
    AddPhotoTile* addTile() const { return _add; }
    QLabel* formError() const { return _formError; }
    ThemeButton* nextButton() const { return _next; }

  private:
    void _changed();
    void _showSpecies();
    void _showPhotos();
    void _submit();

    std::unique_ptr<CustomFormModel> _model;
    OnSubmitted _onSubmitted;
    Subscription _subscription;
    QLineEdit* _name;
    QLabel* _counter;
    QLabel* _nameError;
    std::vector<ChoiceChip*> _groups;
    QWidget* _speciesRow;
    std::vector<ChoiceChip*> _species;
    std::optional<Group> _speciesShownFor;
    QLabel* _speciesError;
    QWidget* _photoRow;
    std::vector<PhotoTile*> _tiles;
    std::vector<FormPhoto> _photosShown;
    bool _photosBusyShown = false;
    AddPhotoTile* _add;
    QSpacerItem* _tail = nullptr;  // after square tiles
    QLabel* _formError;
    ThemeButton* _next;
};

}  // namespace kibbo::ui
