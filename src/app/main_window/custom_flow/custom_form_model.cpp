/*
 * Holds the state of the custom-order form and runs its two long operations. addPhotos prepares
 * picked files and adds them to _photos; submit uploads the photos that have no key yet, then
 * files the request with all the keys. A key stays with its photo, so a retry uploads only what is
 * left. Both coroutines copy _alive and test it after an await before touching a member, since the
 * form may be destroyed meanwhile.
 */
#include "app/main_window/custom_flow/custom_form_model.h"

#include "core/utf8.h"

#include <utility>

namespace kibbo {
namespace {

bool isBlank(std::uint32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x3000;
}

// `text` without white space at either end (ASCII, no-break and ideographic spaces).
std::string trimmed(const std::string& text) {
    // begin and end start crossed, so blank text gives an empty string. For " a b " the non-blank
    // characters move begin to 1 and end to 4, and the inner space is kept.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        if (!isBlank(nextCodePoint(text, i))) {
            begin = std::min(begin, at);
            end = i;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string();
}

// Counts code points, not bytes: a Chinese character of three UTF-8 bytes counts as one.
int codePoints(const std::string& text) {
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        nextCodePoint(text, i);
    }
    return n;
}

std::string uploadingText(std::size_t position, std::size_t total) {
    return "正在上传 " + std::to_string(position) + "/" + std::to_string(total);
}

std::string uploadFailedText(std::size_t position) {
    return "第 " + std::to_string(position) + " 张上传失败，请重试";
}

}  // namespace

bool isOpenForCustom(Category category) {
    return category == Category::cat || category == Category::dog;
}

bool isGroupOpen(Group group) {
    for (Category category : categoriesOf(group)) {
        if (isOpenForCustom(category)) {
            return true;
        }
    }
    return false;
}

CustomFormModel::CustomFormModel(CustomDeps& deps) : _deps(deps) {}

// Tells coroutines still waiting that the members are gone; they hold their own reference to the
// flag.
CustomFormModel::~CustomFormModel() {
    *_alive = false;
}

int CustomFormModel::nameLength() const {
    return codePoints(trimmed(_name));
}

// The length check outranks the service's complaint. An empty name gives no length error, it only
// keeps canSubmit false.
std::optional<std::string> CustomFormModel::nameError() const {
    if (nameLength() > kMaxNameLength) {
        return kNameTooLong;
    }
    return _serverNameError;
}

bool CustomFormModel::canSubmit() const {
    const int length = nameLength();
    return !busy() && length >= 1 && length <= kMaxNameLength && !_photos.empty();
}

void CustomFormModel::_notify() {
    if (!_disposed) {
        notifyListeners();
    }
}

void CustomFormModel::setName(std::string text) {
    _name = std::move(text);
    _serverNameError.reset();
    _notify();
}

void CustomFormModel::setCategory(Category category) {
    if (!isOpenForCustom(category)) {
        return;
    }
    _category = category;
    _speciesError.reset();
    _notify();
}

void CustomFormModel::setGroup(Group group) {
    // Choosing the current group again keeps the chosen category instead of jumping to the group's
    // first open one.
    if (group == groupOf(_category) || !isGroupOpen(group)) {
        return;
    }
    for (Category category : categoriesOf(group)) {
        if (isOpenForCustom(category)) {
            _category = category;
            break;
        }
    }
    _speciesError.reset();
    _notify();
}

void CustomFormModel::removePhoto(int index) {
    // Refused while submitting, because submit holds positions in _photos across its awaits.
    if (_submitting || index < 0 || index >= static_cast<int>(_photos.size())) {
        return;
    }
    _photos.erase(_photos.begin() + index);
    _notify();
}

Future<void> CustomFormModel::addPhotos() {
    if (busy()) {
        co_return;
    }
    std::shared_ptr<bool> alive = _alive;
    _formError.reset();
    if (static_cast<int>(_photos.size()) >= kMaxPhotos) {
        _formError = kTooManyPhotos;
        _notify();
        co_return;
    }
    _picking = true;
    _notify();
    std::vector<PickedFile> files;
    bool dialogFailed = false;
    try {
        Future<std::vector<PickedFile>> picked = _deps.picker.pickPhotos();
        files = co_await std::move(picked);
    } catch (...) {
        dialogFailed = true;
    }
    if (!*alive) {
        co_return;
    }
    if (dialogFailed) {
        _formError = kDialogFailed;
        _picking = false;
        _notify();
        co_return;
    }
    if (files.size() > static_cast<std::size_t>(kMaxPhotos) - _photos.size()) {
        _formError = kTooManyPhotos;  // the first ones are still taken
    }
    for (PickedFile& file : files) {
        // Counted anew for each file: an unreadable one takes no place, and removePhoto may free
        // one while prepare runs.
        if (static_cast<int>(_photos.size()) >= kMaxPhotos) {
            break;
        }
        std::optional<std::string> jpeg;
        try {
            Future<std::string> prepared = _deps.preparer.prepare(std::move(file.bytes));
            jpeg = co_await std::move(prepared);
        } catch (...) {
        }
        if (!*alive) {
            co_return;
        }
        if (jpeg) {
            _photos.push_back(FormPhoto{std::move(*jpeg), std::nullopt, false});
        } else {
            // One bad file does not stop the others; when several are bad, the last one's name
            // remains in the message.
            _formError = kUnreadablePhoto + file.name;
        }
    }
    _picking = false;
    _notify();
}

void CustomFormModel::_endSubmit() {
    _submitting = false;
    _progress.reset();
    _notify();
}

void CustomFormModel::_fail(const CustomFailure& failure) {
    const std::optional<std::string>& field = failure.field();
    if (field == "name") {
        _serverNameError = failure.message();
    } else if (field == "species") {
        _speciesError = failure.message();
    } else {
        if (field == "photo_keys") {
            // The service does not know these keys: every photo goes up again.
            for (FormPhoto& photo : _photos) {
                photo.key.reset();
            }
        }
        // Also reached when the failure names no field, since an empty optional equals none of the
        // names above.
        _formError = failure.message();
    }
}

Future<std::optional<CustomRequestInfo>> CustomFormModel::submit() {
    if (!canSubmit()) {
        co_return std::nullopt;
    }
    std::shared_ptr<bool> alive = _alive;
    _submitting = true;
    _formError.reset();
    _serverNameError.reset();
    _speciesError.reset();
    _notify();
    try {
        std::vector<std::size_t> missing;
        for (std::size_t i = 0; i < _photos.size(); ++i) {
            if (!_photos[i].key) {
                missing.push_back(i);
            }
        }
        if (!missing.empty()) {
            Future<std::vector<UploadTicket>> asked =
                _deps.service.tickets(static_cast<int>(missing.size()));
            std::vector<UploadTicket> tickets = co_await std::move(asked);
            if (!*alive) {
                co_return std::nullopt;
            }
            for (std::size_t n = 0; n < missing.size(); ++n) {
                // tickets[n] belongs to the photo at missing[n], not to photo n.
                const std::size_t i = missing[n];
                // Counted over all photos: with the first of three already uploaded, the texts
                // read 2/3 and then 3/3.
                _progress = uploadingText(i + 1, _photos.size());
                _photos[i].failed = false;
                _notify();
                bool uploaded = true;
                try {
                    Future<void> sent = _deps.uploader.upload(tickets[n], _photos[i].bytes);
                    co_await std::move(sent);
                } catch (const OssUploadFailed&) {
                    // Only noted here, so that success and failure share the test of alive below.
                    uploaded = false;
                }
                if (!*alive) {
                    co_return std::nullopt;
                }
                if (!uploaded) {
                    _photos[i].failed = true;
                    // Photos uploaded before this one keep their keys, so the next submit asks for
                    // tickets only for the rest.
                    _formError = uploadFailedText(i + 1);
                    _endSubmit();
                    co_return std::nullopt;
                }
                _photos[i].key = tickets[n].key;
            }
        }
        _progress = kSubmittingText;
        _notify();
        std::vector<std::string> keys;
        for (const FormPhoto& photo : _photos) {
            // Each photo has a key by now: a failed upload has already returned above.
            keys.push_back(*photo.key);
        }
        const Species species = speciesOf(_category).value_or(Species::cat);
        Future<CustomRequestInfo> filing =
            _deps.service.create(trimmed(_name), std::move(keys), species);
        CustomRequestInfo request = co_await std::move(filing);
        if (!*alive) {
            co_return std::nullopt;
        }
        // Listeners hear that the submit has ended before the caller receives the request.
        _endSubmit();
        co_return request;
    } catch (const CustomFailure& failure) {
        if (!*alive) {
            co_return std::nullopt;
        }
        // A CustomFailure becomes a message in the form and an empty result; other exceptions go
        // on to the caller.
        _fail(failure);
        _endSubmit();
        co_return std::nullopt;
    } catch (...) {
        if (*alive) {
            // Without this the form would stay in its submitting state after an unexpected
            // failure.
            _endSubmit();
        }
        throw;
    }
}

}  // namespace kibbo
