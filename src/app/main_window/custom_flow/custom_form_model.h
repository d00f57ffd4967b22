#pragma once

#include "app/main_window/custom_flow/custom_deps.h"
#include "core/async/future.h"
#include "core/observable.h"
#include "domain/custom_order.h"
#include "domain/library_state.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// Custom pets are made of cats and dogs only, so far.
bool isOpenForCustom(Category category);
// A group with at least one open category: pets yes, people no.
bool isGroupOpen(Group group);

// One photo of the form: the prepared JPEG, the key it was stored under once uploaded
// (kept until the service rejects the keys), and whether its last upload failed.
struct FormPhoto {
    std::string bytes;
    std::optional<std::string> key;
    bool failed = false;
    friend bool operator==(const FormPhoto&, const FormPhoto&) = default;
};

// The custom request form: a name of 1 to 8 code points, a species, up to three photos.
// submit() uploads the photos that have no key yet (one ticket each) and files the
// request; keys survive a failed or repeated submit, so only what is missing goes up
// again. Busy (picking or submitting) blocks every other action. Loop thread only;
// nothing is told after dispose(), and answers arriving after destruction are dropped.
class CustomFormModel : public Observable {
  public:
    static constexpr int kMaxPhotos = 3;
    static constexpr int kMaxNameLength = 8;

    static constexpr const char* kNameTooLong = "名字最多 8 个字";
    static constexpr const char* kTooManyPhotos = "最多 3 张照片";
    static constexpr const char* kDialogFailed = "无法读取所选文件";
    static constexpr const char* kUnreadablePhoto = "无法读取图片：";
    static constexpr const char* kSubmittingText = "正在提交…";

    // `deps` outlives the model.
    explicit CustomFormModel(CustomDeps& deps);
    ~CustomFormModel() override;

    const std::string& name() const { return _name; }
    Category category() const { return _category; }
    std::vector<FormPhoto> photos() const { return _photos; }
    // Code points of the trimmed name.
    int nameLength() const;
    std::optional<std::string> nameError() const;
    const std::optional<std::string>& speciesError() const { return _speciesError; }
    bool submitting() const { return _submitting; }
    bool picking() const { return _picking; }
    bool busy() const { return _submitting || _picking; }
    bool disposed() const { return _disposed; }
    // The main button's text while submitting.
    const std::optional<std::string>& progress() const { return _progress; }
    // The photo or general error line.
    const std::optional<std::string>& formError() const { return _formError; }
    bool canSubmit() const;

    void setName(std::string text);
    // Only open categories; others are ignored.
    void setCategory(Category category);
    // Ignored for the selected group and for a group that is not open.
    void setGroup(Group group);
    // The dialog, then each chosen file prepared in turn while places are free.
    Future<void> addPhotos();
    void removePhoto(int index);
    // The filed request, or none (the reason is on the form). Errors other than
    // CustomFailure and OssUploadFailed pass to the caller.
    Future<std::optional<CustomRequestInfo>> submit();
    void dispose() { _disposed = true; }

  private:
    void _notify();
    // Ends a submit: not submitting, no progress, notify.
    void _endSubmit();
    void _fail(const CustomFailure& failure);

    CustomDeps& _deps;
    std::string _name;
    std::optional<std::string> _serverNameError;
    std::optional<std::string> _speciesError;
    Category _category = Category::cat;
    std::vector<FormPhoto> _photos;
    bool _submitting = false;
    bool _picking = false;
    bool _disposed = false;
    std::optional<std::string> _progress;
    std::optional<std::string> _formError;
    // Seen by coroutines after each wait: false once the model is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kibbo
