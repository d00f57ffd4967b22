#pragma once

// The form's photo facilities as fakes: a dialog the test answers, and a preparer that
// turns bytes into "jpeg:" + bytes at once, or refuses bytes that begin with "bad".

#include "core/async/future.h"
#include "facilities/photo_files.h"

#include <string>
#include <vector>

namespace kibbo::test {

class FakePhotoPicker final : public PhotoPicker {
  public:
    Future<std::vector<PickedFile>> pickPhotos() override {
        dialogs.emplace_back();
        return dialogs.back().future();
    }
    // Answers the last dialog with files named "p<i>.jpg" and the bytes given.
    void choose(const std::vector<std::string>& contents) {
        std::vector<PickedFile> files;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            files.push_back({"p" + std::to_string(i + 1) + ".jpg", contents[i]});
        }
        dialogs.back().complete(std::move(files));
    }

    std::vector<Promise<std::vector<PickedFile>>> dialogs;
};

class FakePhotoPreparer final : public PhotoPreparer {
  public:
    Future<std::string> prepare(std::string bytes) override {
        prepared.push_back(bytes);
        if (bytes.starts_with("bad")) {
            return failedFuture<std::string>(std::make_exception_ptr(PhotoPrepError()));
        }
        return readyFuture("jpeg:" + bytes);
    }

    std::vector<std::string> prepared;
};

}  // namespace kibbo::test
