/*
 * Drives the custom-order form model from picking photos to filing the request, with the service,
 * the photo store, the dialog and the preparer scripted by the fixture. The fixture is a base
 * class, so its loop, transports and `deps` exist before the model that refers to them. Work moves
 * on when a test runs the loop, which lets a test look at the form between two steps. A submit
 * asks tickets for the photos that have no key yet, uploads those, then posts the keys of them
 * all.
 */
#include "app/main_window/custom_flow/custom_form_model.h"

#include "app/custom_flow_fixture.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

const char* kRequestsPath = "/api/kibbo/custom/requests";
const char* kTicketsPath = "/api/kibbo/custom/upload-tickets";

class CustomFormModelTest : public testing::Test, protected test::CustomFlowFixture {
  protected:
    // The listener notes a line for each notification that finds a progress text, so the exact
    // lists expected below also require the model to notify once per step and not repeat itself.
    CustomFormModelTest() {
        subscription = model->addListener([this] {
            if (model->progress()) {
                progress.push_back(*model->progress());
            }
        });
        // The tickets path gets no reply here, which leaves the fixture to make as many tickets as
        // the model asks for.
        replies[kRequestsPath] = ok(R"({"id":9,"name":"团子","species":"dog","status":"draft"})");
    }

    // Picks files with these contents through the dialog.
    void pick(const std::vector<std::string>& contents) {
        // The dialog has to be open when addPhotos returns, because choose answers the last dialog
        // straight away. The files are named by position: p1.jpg, p2.jpg and so on.
        model->addPhotos();
        picker.choose(contents);
        loop.runUntilIdle();
    }
    // Runs the whole submit to its end; an empty result means that no request was filed.
    std::optional<CustomRequestInfo> submit() {
        Future<std::optional<CustomRequestInfo>> done = model->submit();
        loop.runUntilIdle();
        return done.value();
    }
    // One entry per photo in form order, empty for a photo that has no accepted upload.
    std::vector<std::optional<std::string>> keys() const {
        std::vector<std::optional<std::string>> out;
        for (const FormPhoto& photo : model->photos()) {
            out.push_back(photo.key);
        }
        return out;
    }

    // Declared before `subscription`, so the subscription is destroyed while the model still
    // exists.
    std::unique_ptr<CustomFormModel> model = std::make_unique<CustomFormModel>(deps);
    Subscription subscription;
    std::vector<std::string> progress;
};

TEST_F(CustomFormModelTest, NamesCountTrimmedCodePoints) {
    // With one photo in place, the name alone decides whether the form can be submitted.
    pick({"a"});
    // Length is counted in code points after trimming: eight emoji give 8, though each takes four
    // bytes in UTF-8, and the row with U+3000, spaces and a tab gives 2. A blank name has length
    // 0, which blocks submitting without showing an error.
    const struct {
        const char* name;
        int length;
        bool tooLong;
    } rows[] = {
        {"团子团子团子团子", 8, false}, {"团子团子团子团子团", 9, true}, {"   ", 0, false},
        {"\u3000 团子 \t", 2, false},   {"🐱🐶🐱🐶🐱🐶🐱🐶", 8, false},          {"ab", 2, false},
    };
    for (const auto& row : rows) {
        model->setName(row.name);
        EXPECT_EQ(model->nameLength(), row.length) << row.name;
        EXPECT_EQ(model->nameError().has_value(), row.tooLong) << row.name;
        EXPECT_EQ(model->canSubmit(), row.length >= 1 && row.length <= 8) << row.name;
    }
    model->setName("团团团团团团团团团");
    EXPECT_EQ(model->nameError(), "名字最多 8 个字");
}

TEST_F(CustomFormModelTest, OnlyCatsAndDogsCanBeChosen) {
    EXPECT_EQ(model->category(), Category::cat);
    EXPECT_FALSE(isGroupOpen(Group::people));
    // All three calls are ignored without an error: a closed group, a category of that group, and
    // `allPets`, which is no single species.
    model->setGroup(Group::people);
    model->setCategory(Category::girl);
    model->setCategory(Category::allPets);
    EXPECT_EQ(model->category(), Category::cat);
    // Dog differs from the starting category, so a setGroup that put the start value back would be
    // noticed.
    model->setCategory(Category::dog);
    model->setGroup(Group::pets);  // the selected group: nothing changes
    EXPECT_EQ(model->category(), Category::dog);
}

TEST_F(CustomFormModelTest, PhotosAreTakenWhilePlacesAreFree) {
    // "1" takes the first place, "bad2" is refused, "3" and "4" take the other two, and "5" is not
    // even prepared. The unreadable file is the error shown, not the limit.
    pick({"1", "bad2", "3", "4", "5"});
    EXPECT_EQ(preparer.prepared, (std::vector<std::string>{"1", "bad2", "3", "4"}))
        << "a file that does not read leaves its place to the next";
    ASSERT_EQ(model->photos().size(), 3u);
    EXPECT_EQ(model->photos()[2].bytes, "jpeg:4");
    EXPECT_EQ(model->formError(), "无法读取图片：p2.jpg");
    EXPECT_FALSE(model->picking());

    model->addPhotos();
    EXPECT_EQ(model->formError(), "最多 3 张照片");
    EXPECT_EQ(picker.dialogs.size(), 1u) << "no dialog when the form is full";

    // Positions outside the list are ignored; only the call with 0 removes a photo, taking three
    // to two.
    model->removePhoto(3);
    model->removePhoto(-1);
    model->removePhoto(0);
    EXPECT_EQ(model->photos().size(), 2u);
}

TEST_F(CustomFormModelTest, TooManyFilesKeepTheFirstOnesAndSaySo) {
    pick({"1", "2", "3", "4"});
    EXPECT_EQ(model->photos().size(), 3u);
    EXPECT_EQ(model->formError(), "最多 3 张照片");
}

TEST_F(CustomFormModelTest, AFailingDialogIsShownAndNothingIsAdded) {
    model->addPhotos();
    EXPECT_TRUE(model->picking());
    model->addPhotos();  // busy
    EXPECT_EQ(picker.dialogs.size(), 1u);
    // The failure must also end the picking state, or the form would refuse every later addPhotos
    // as busy.
    picker.dialogs.back().fail(std::runtime_error("cannot read"));
    loop.runUntilIdle();
    EXPECT_EQ(model->formError(), "无法读取所选文件");
    EXPECT_FALSE(model->picking());
    EXPECT_TRUE(model->photos().empty());
}

TEST_F(CustomFormModelTest, SubmitUploadsEachPhotoThenFilesTheRequest) {
    model->setName("  团子 ");
    model->setCategory(Category::dog);
    pick({"1", "2", "3"});
    const auto request = submit();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 9);
    // One ticket request covers all three photos.
    EXPECT_EQ(bodiesTo(kTicketsPath), (std::vector<Json>{Json{{"count", 3}}}));
    ASSERT_EQ(oss.sent.size(), 3u);
    // What goes up is the preparer's output, not the bytes picked.
    EXPECT_NE(oss.sent[1].request.body->find("jpeg:2"), std::string::npos);
    EXPECT_EQ(bodiesTo(kRequestsPath),
              (std::vector<Json>{
                  *parseJson(R"({"name":"团子","species":"dog","photo_keys":["k1","k2","k3"]})")}));
    EXPECT_EQ(progress, (std::vector<std::string>{"正在上传 1/3", "正在上传 2/3", "正在上传 3/3",
                                                  "正在提交…"}));
    EXPECT_FALSE(model->submitting());
    EXPECT_FALSE(model->progress());

    // Back on the form, a second press files again with the same keys.
    ASSERT_TRUE(submit());
    // The keys stay with the photos after a successful filing, so there is no second ticket
    // request.
    EXPECT_EQ(bodiesTo(kTicketsPath).size(), 1u);
    EXPECT_EQ(bodiesTo(kRequestsPath)[1]["photo_keys"], Json({"k1", "k2", "k3"}));
}

TEST_F(CustomFormModelTest, AFailedUploadIsMarkedAndOnlyWhatIsMissingGoesUpAgain) {
    model->setName("团子");
    pick({"1", "2", "3"});
    // The first photo gets 200 and the second 403. The third would get the default 200 if it were
    // tried, so its empty key shows that the run stops at the first failure.
    uploadStatuses = {200, 403};
    EXPECT_FALSE(submit());
    EXPECT_EQ(model->formError(), "第 2 张上传失败，请重试");
    EXPECT_TRUE(model->photos()[1].failed);
    EXPECT_EQ(keys(), (std::vector<std::optional<std::string>>{"k1", std::nullopt, std::nullopt}));
    EXPECT_TRUE(bodiesTo(kRequestsPath).empty()) << "nothing is filed";
    EXPECT_TRUE(model->canSubmit());

    // Leaves only the second attempt's texts, so that front() is its first step.
    progress.clear();
    ASSERT_TRUE(submit());
    // Two photos lack a key, so two tickets are asked. k2 and k3 were issued in the first attempt
    // and are not used again, hence k4 and k5. Progress counts places in the form, which is why it
    // starts at 2/3.
    EXPECT_EQ(bodiesTo(kTicketsPath)[1], (Json{{"count", 2}}));
    EXPECT_EQ(progress.front(), "正在上传 2/3");
    EXPECT_FALSE(model->photos()[1].failed);
    EXPECT_EQ(bodiesTo(kRequestsPath)[0]["photo_keys"], Json({"k1", "k4", "k5"}));
}

TEST_F(CustomFormModelTest, ServiceRefusalsGoToTheFieldTheyName) {
    model->setName("团子");
    pick({"1", "2"});
    // A refusal over `photo_keys` has no field of its own to show at, so it goes to the form
    // error, and it also drops the keys.
    const struct {
        const char* data;
        const char* nameError;
        const char* speciesError;
        const char* formError;
        bool keysKept;
    } rows[] = {
        {R"({"field":"name"})", "不行", nullptr, nullptr, true},
        {R"({"field":"species"})", nullptr, "不行", nullptr, true},
        {"null", nullptr, nullptr, "不行", true},
        {R"({"field":"photo_keys"})", nullptr, nullptr, "不行", false},
    };
    auto text = [](const char* t) { return t ? std::optional<std::string>(t) : std::nullopt; };
    // Each row submits the same form again, so the error of the row before must not block the
    // submit and must be gone after it. The row that loses the keys comes last, because the others
    // expect them kept.
    for (const auto& row : rows) {
        replies[kRequestsPath] = refusal(1001, "不行", row.data);
        EXPECT_FALSE(submit()) << row.data;
        EXPECT_EQ(model->nameError(), text(row.nameError)) << row.data;
        EXPECT_EQ(model->speciesError(), text(row.speciesError)) << row.data;
        EXPECT_EQ(model->formError(), text(row.formError)) << row.data;
        EXPECT_EQ(model->photos()[0].key.has_value(), row.keysKept) << row.data;
        EXPECT_FALSE(model->submitting());
    }
    // The rejected keys are uploaded again, both photos.
    const std::size_t uploads = oss.sent.size();
    replies[kRequestsPath] = ok(R"({"id":9,"name":"团子","species":"cat","status":"draft"})");
    ASSERT_TRUE(submit());
    EXPECT_EQ(oss.sent.size(), uploads + 2);
}

TEST_F(CustomFormModelTest, TicketShortfallAndOfflineAreGeneralErrors) {
    model->setName("团子");
    pick({"1"});
    // An empty list for one photo: the model has to notice before it uploads anything.
    replies[kTicketsPath] = ok("[]");
    EXPECT_FALSE(submit());
    EXPECT_EQ(model->formError(), "服务暂时不可用，请稍后再试");
    EXPECT_TRUE(oss.sent.empty());

    replies.clear();  // nothing answers
    // Ticket and upload both succeed here, so it is the filing that finds no service.
    replies[kTicketsPath] = ok(tickets(1));
    EXPECT_FALSE(submit());
    EXPECT_EQ(model->formError(), "网络连接失败，请稍后再试");
}

TEST_F(CustomFormModelTest, ActionsWaitWhileBusyAndLateAnswersAfterClosingAreDropped) {
    model->setName("团子");
    pick({"1"});
    oss.answer = nullptr;  // the upload hangs
    Future<std::optional<CustomRequestInfo>> running = model->submit();
    loop.flush();
    EXPECT_TRUE(model->submitting());
    EXPECT_FALSE(model->canSubmit());
    model->removePhoto(0);
    model->addPhotos();
    EXPECT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(picker.dialogs.size(), 1u);

    // Added once the submit is under way, so the count holds only what is told from dispose() on.
    int told = 0;
    Subscription counting = model->addListener([&told] { ++told; });
    model->dispose();
    oss.reply(0, 200, "");
    loop.flush();
    EXPECT_EQ(told, 0);
    // The caller's future still completes after dispose(), so nobody awaiting it is left hanging.
    ASSERT_TRUE(running.isReady());

    // Destroyed with an upload in flight: the answer finds nothing to change.
    auto other = std::make_unique<CustomFormModel>(deps);
    other->setName("b");
    other->addPhotos();
    picker.choose({"x"});
    loop.runUntilIdle();
    Future<std::optional<CustomRequestInfo>> late = other->submit();
    loop.flush();
    other.reset();
    // Upload 1 belongs to the destroyed model; its submit must end with an empty result and not
    // touch the freed object.
    oss.reply(1, 200, "");
    loop.flush();
    EXPECT_FALSE(late.value());
}

}  // namespace
}  // namespace kibbo
