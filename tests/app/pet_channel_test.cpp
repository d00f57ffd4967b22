// Both ends of "kibbo/pet" against each other over the in-process channel registry.

#include "app/main_window/main_window_bridge.h"
#include "app/pet_window/adopt_error.h"
#include "app/pet_window/pet_window_bridge.h"

#include "core/async/manual_loop.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/window_channel.h"
#include "services/pet_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// "ok", "failed: <error>" or "pending": how a Future stands.
template <class T>
std::string outcome(const Future<T>& f) {
    // Readiness is asked first because a pending future has neither an error nor a value yet. The
    // error part comes from errorText, so an adoption refused as busy reads "failed:
    // AdoptError(busy: )".
    if (!f.isReady()) {
        return "pending";
    }
    return f.hasError() ? "failed: " + errorText(f.error()) : "ok";
}

// Stands in for the account keeper. Each call records its name and arguments in `calls`, so a test
// can check what arrived and in which order, and then answers with what `reply` produces. logout
// has no AccountReply to give, so it ignores `reply` and succeeds.
class FakeAccount : public AccountCalls {
  public:
    AccountView current;
    std::vector<std::string> calls;
    // A factory rather than one stored future, so each call gets a future of its own and a test
    // can swap in a refusal or an error after the bridge has been built over this object.
    std::function<Future<AccountReply>()> reply = [] {
        return readyFuture(AccountReply{.ok = true, .message = "", .retryAfter = 60});
    };

    AccountView view() const override { return current; }
    Future<AccountReply> sendSms(std::string phone) override {
        calls.push_back("sendSms " + phone);
        return reply();
    }
    Future<AccountReply> login(std::string phone, std::string code) override {
        calls.push_back("login " + phone + " " + code);
        return reply();
    }
    Future<void> logout() override {
        calls.push_back("logout");
        return readyFuture();
    }
    Future<AccountReply> syncNow() override {
        calls.push_back("syncNow");
        return reply();
    }
};

// The pet window's bridge over stand-in services, the library window's bridge, and the
// channel between them.
class PetChannelTest : public testing::Test {
  public:
    // Members are built top to bottom and destroyed in reverse, so the bridges go before the
    // transports they were given, and the transports before the registry. Both transports share
    // the channel name and differ in the name of their end. The members are public because the row
    // tables' lambdas use the fixture from outside the class.
    ManualLoop loop;
    WindowChannelRegistry registry;
    WindowChannelTransport petEnd{registry, pet_channel::kName, "pet"};
    WindowChannelTransport libraryEnd{registry, pet_channel::kName, "library"};
    FakeAccount account;
    LibraryState state;
    std::vector<std::pair<std::string, std::string>> choices;
    std::vector<std::string> heard;  // what the pet window's services were asked
    // The controller's adoption; by default it acknowledges and completes.
    std::function<Future<void>(std::string)> adoptImpl = [this](std::string id) {
        return acknowledgeThen(id, readyFuture());
    };
    // Starts out empty, and calling an empty std::function throws std::bad_function_call, so a
    // test whose download reaches the fixture's pet bridge has to set it first.
    std::function<Future<bool>(std::string)> downloadImpl;
    // The services look up adoptImpl, downloadImpl, state and choices through `this` when they are
    // called, so a test may replace these after the bridge has started.
    PetWindowBridge pet{
        petEnd, account,
        PetWindowBridge::Services{
            .adopt = [this](std::string id) { return adoptImpl(std::move(id)); },
            .state = [this] { return state; },
            .voiceChoices = [this] { return choices; },
            .chooseVoice =
                [this](std::string id, std::optional<std::string> voice) {
                    // The earlier entry goes first, so a pet has one choice at a time, and an
                    // absent voice is stored as "off". With {builtin-cat, soft} in the list and no
                    // voice given, the list becomes {builtin-cat, off}.
                    std::erase_if(choices, [&](auto& c) { return c.first == id; });
                    choices.emplace_back(id, voice.value_or("off"));
                },
            .libraryClosing =
                [this] {
                    heard.push_back("libraryClosing");
                    return readyFuture();
                },
            .quit = [this] { heard.push_back("quit"); },
            .runCustom =
                [this] {
                    heard.push_back("runCustom");
                    return readyFuture();
                },
            .downloadCharacter = [this](std::string code) { return downloadImpl(std::move(code)); },
        }};
    MainWindowBridge library{libraryEnd};
    LogCapture log;
    std::vector<Promise<void>> keptPromises;
    std::vector<Promise<Json>> keptReplies;

    void SetUp() override {
        // Both windows run before each test begins. A test about an absent, hanging or odd window
        // then calls setHandler on one end to remove or replace what answers there.
        pet.start();
        library.start();
    }

    // As the controller does: publish the preparing state, then finish as `done` does.
    Future<void> acknowledgeThen(const std::string& id, Future<void> done) {
        // The state is pushed before `done` is handed back, so the library side can see its
        // acknowledgement even when `done` has already completed or failed. The push's own outcome
        // is of no interest here and is dropped on purpose.
        state = state.preparing(id);
        static_cast<void>(pet.pushState(state));
        return done;
    }

    // Futures that never complete while the test runs.
    Future<void> never() {
        keptPromises.emplace_back();
        return keptPromises.back().future();
    }
    Future<Json> neverAnswered() {
        keptReplies.emplace_back();
        return keptReplies.back().future();
    }

    // Seconds of virtual time until `f` completed (at most `limit`), or -1.
    template <class T>
    double secondsUntilDone(const Future<T>& f, Duration limit) {
        // The flush lets work that is already queued finish at 0 s. After that the clock moves in
        // steps of 1 ms, so a 3 s time-out is met at step 3000 and reported as 3, exact enough for
        // the rows to compare with EXPECT_DOUBLE_EQ.
        const Duration start = loop.elapsed();
        loop.flush();
        while (!f.isReady() && loop.elapsed() - start < limit) {
            loop.advance(1ms);
        }
        if (!f.isReady()) {
            return -1;
        }
        return std::chrono::duration<double>(loop.elapsed() - start).count();
    }
};

// ---- Adoption ----

struct AdoptRow {
    // Becomes the last part of the test's name, so it has to be unique among the rows and free of
    // spaces and punctuation.
    const char* name;
    // The pet window's adoption, given the fixture.
    std::function<Future<void>(PetChannelTest&, std::string)> petSide;
    // Compared with the text of outcome(), so a failure is written with its "failed: " prefix.
    std::string result;  // the library side's outcome
    double seconds;      // virtual time it takes
};

class AdoptTest : public PetChannelTest, public testing::WithParamInterface<AdoptRow> {};

// The refusal is a failed future, not a thrown exception, and its message is empty. That is why
// the rows expect texts such as "AdoptError(unknown_pet: )" with nothing after the colon.
Future<void> refuse(std::string_view code) {
    return failedFuture<void>(std::make_exception_ptr(AdoptError(code, "")));
}

// An adoption needs both a published state that acknowledges the pet, within 3 s, and a reply,
// within 60 s. The rows take these apart: with neither the wait ends at 3 s as "ack", with the
// state alone at 60 s as "adopt", and with a successful reply alone again at 3 s as "ack". A
// refusal needs no acknowledgement and ends the wait at 0 s.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdoptTest,
    testing::Values(
        AdoptRow{
            "AcknowledgedThenDone",
            [](PetChannelTest& t, std::string id) { return t.acknowledgeThen(id, readyFuture()); },
            "ok", 0},
        // Refused before any state is published: the refusal ends the wait at once.
        AdoptRow{"UnknownPetRefusedAtOnce",
                 [](PetChannelTest&, std::string) { return refuse(AdoptError::kUnknownPet); },
                 "failed: AdoptError(unknown_pet: )", 0},
        AdoptRow{"IncompletePackageRefusedAtOnce",
                 [](PetChannelTest&, std::string) { return refuse(AdoptError::kMissingAssets); },
                 "failed: AdoptError(missing_assets: )", 0},
        AdoptRow{"BusyRefusedAtOnce",
                 [](PetChannelTest&, std::string) { return refuse(AdoptError::kBusy); },
                 "failed: AdoptError(busy: )", 0},
        AdoptRow{"PreparationFailsAfterTheAcknowledgement",
                 [](PetChannelTest& t, std::string id) {
                     // Here the acknowledgement has gone out first, and the code and message of
                     // the later failure must still come through unchanged.
                     return t.acknowledgeThen(
                         id, failedFuture<void>(std::make_exception_ptr(
                                 AdoptError(AdoptError::kPrepareFailed, "no stand clip"))));
                 },
                 "failed: AdoptError(prepare_failed: no stand clip)", 0},
        // Any other failure is a failed preparation carrying the error's text.
        AdoptRow{"OtherFailureIsAFailedPreparation",
                 [](PetChannelTest& t, std::string id) {
                     return t.acknowledgeThen(id, failedFuture<void>(std::make_exception_ptr(
                                                      std::runtime_error("disk full"))));
                 },
                 "failed: AdoptError(prepare_failed: disk full)", 0},
        AdoptRow{"NoAcknowledgementTimesOutAfter3s",
                 [](PetChannelTest& t, std::string) { return t.never(); },
                 "failed: BridgeTimeout(ack)", 3},
        // The acknowledgement came; the preparation did not end.
        AdoptRow{"NoReplyTimesOutAfter60s",
                 [](PetChannelTest& t, std::string id) { return t.acknowledgeThen(id, t.never()); },
                 "failed: BridgeTimeout(adopt)", 60},
        // Success without a published state still waits for the acknowledgement.
        AdoptRow{"SuccessWithoutAcknowledgementTimesOut",
                 [](PetChannelTest&, std::string) { return readyFuture(); },
                 "failed: BridgeTimeout(ack)", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AdoptTest, EndsAsThePetWindowAnswers) {
    adoptImpl = [this](std::string id) { return GetParam().petSide(*this, std::move(id)); };
    Future<void> adoption = library.adopt("builtin-cat");
    // The limit lies 1 s above the longest row, 60 s, so an adoption that hangs gives -1 and fails
    // the comparison instead of looping on.
    EXPECT_DOUBLE_EQ(secondsUntilDone(adoption, 61s), GetParam().seconds);
    EXPECT_EQ(outcome(adoption), GetParam().result);
}

TEST_F(PetChannelTest, AnAlreadyCurrentPetIsAcknowledgedByItsRepublishedState) {
    adoptImpl = [this](std::string id) {
        // This state is built directly, without preparing(), and must still count as the
        // acknowledgement because it names the pet that was asked for.
        state = LibraryState(id, {id});
        static_cast<void>(pet.pushState(state));
        return readyFuture();
    };
    Future<void> adoption = library.adopt("builtin-cat");
    loop.flush();
    EXPECT_EQ(outcome(adoption), "ok");
}

TEST_F(PetChannelTest, AnAcknowledgementForAnotherPetDoesNotCount) {
    adoptImpl = [this](std::string) {
        // The state names builtin-dog while builtin-cat was asked for, so the library keeps
        // waiting for its full 3 s although the adoption itself reports success.
        state = state.preparing("builtin-dog");
        static_cast<void>(pet.pushState(state));
        return readyFuture();
    };
    Future<void> adoption = library.adopt("builtin-cat");
    EXPECT_DOUBLE_EQ(secondsUntilDone(adoption, 5s), 3);
    EXPECT_EQ(outcome(adoption), "failed: BridgeTimeout(ack)");
}

TEST_F(PetChannelTest, WithoutAPetWindowAnAdoptionTimesOutWaitingForItsAcknowledgement) {
    // With no handler at the pet end nothing can answer. The adoption still runs out its 3 s wait
    // for the acknowledgement, whereas the other calls without a pet window end without the clock
    // moving.
    petEnd.setHandler(nullptr);
    Future<void> adoption = library.adopt("builtin-cat");
    EXPECT_DOUBLE_EQ(secondsUntilDone(adoption, 5s), 3);
    EXPECT_EQ(outcome(adoption), "failed: BridgeTimeout(ack)");
}

TEST_F(PetChannelTest, AnAdoptionWithoutAPetIdIsAFailedPreparationAndLogged) {
    // Sent over the raw transport because library.adopt takes a string and could not send the
    // number 7. The error returns as an ordinary reply with "ok" false, so the invoke itself
    // succeeds, and the log writes "?" where it has no pet id to name.
    Future<Json> reply = libraryEnd.invoke("adopt", Json{{"petId", 7}});
    loop.flush();
    EXPECT_EQ(reply.value(), (Json{{"ok", false},
                                   {"code", "prepare_failed"},
                                   {"message", "\"petId\" is missing or not a string"}}));
    EXPECT_EQ(log.linesOf("kibbo.bridge"),
              std::vector<std::string>{
                  "kibbo.bridge: adopt(?) failed: \"petId\" is missing or not a string"});
}

// ---- Calls and their limits ----

// A pet window whose every answer hangs.
struct HangingPetWindow {
    std::vector<Promise<Json>> replies;
    // Takes the place of the fixture's pet bridge on this end. The handler captures `this`, so the
    // object must stay where it is while calls can arrive. Since each call adds one promise, the
    // size of `replies` also tells how many calls got through.
    explicit HangingPetWindow(WindowChannelTransport& end) {
        end.setHandler([this](std::string, Json) {
            replies.emplace_back();
            return replies.back().future();
        });
    }
};

struct LimitRow {
    const char* name;
    // Starts the call and returns a text of its result once it is done.
    std::function<std::function<std::string()>(MainWindowBridge&)> call;
    // The call's exact limit in virtual seconds, which the test approaches to within a
    // millisecond.
    double seconds;
    std::string result;
};

class CallLimitTest : public PetChannelTest, public testing::WithParamInterface<LimitRow> {};

template <class T>
std::function<std::string()> describe(Future<T> f, std::function<std::string(const T&)> text) {
    // The future is read when the returned closure runs, not when the call starts, so the test can
    // move the clock in between. This also gives calls with different result types one common form
    // that fits LimitRow.
    return [f, text] { return f.hasError() ? "failed: " + errorText(f.error()) : text(f.value()); };
}

std::string replyText(const AccountReply& r) {
    return r.toJson().dump();
}

// Each row pairs a call's limit with what the caller gets once it has passed. getState is the one
// call here that fails with a BridgeTimeout. The others complete with a fallback: no value, an
// empty list, false, plain completion, or for the account calls a reply with "ok" false and a
// time-out text.
INSTANTIATE_TEST_SUITE_P(
    Rows, CallLimitTest,
    testing::Values(
        LimitRow{"GetState",
                 [](MainWindowBridge& b) {
                     return describe<LibraryState>(b.getState(),
                                                   [](auto& s) { return s.toString(); });
                 },
                 3, "failed: BridgeTimeout(getState)"},
        LimitRow{"GetAccount",
                 [](MainWindowBridge& b) {
                     return describe<std::optional<AccountView>>(
                         b.getAccount(), [](auto& v) { return v ? v->toString() : "none"; });
                 },
                 3, "none"},
        LimitRow{"GetVoices",
                 [](MainWindowBridge& b) {
                     return describe<std::optional<VoiceMap>>(
                         b.getVoices(), [](auto& v) { return v ? "map" : "none"; });
                 },
                 3, "none"},
        LimitRow{"ChooseVoice",
                 [](MainWindowBridge& b) {
                     return describe<std::optional<VoiceMap>>(
                         b.chooseVoice("builtin-cat", "soft"),
                         [](auto& v) { return v ? "map" : "none"; });
                 },
                 3, "none"},
        LimitRow{"TakeReady",
                 [](MainWindowBridge& b) {
                     return describe<std::vector<ReadyPet>>(
                         b.takeReady(), [](auto& v) { return std::to_string(v.size()); });
                 },
                 3, "0"},
        LimitRow{"NotifyClosing",
                 [](MainWindowBridge& b) {
                     return describe<std::monostate>(
                         [](Future<void> f) -> Future<std::monostate> {
                             // A Future<void> has no value for describe() to turn into text, so
                             // this coroutine waits for it and returns a monostate. The future
                             // comes in as a parameter, which lives in the coroutine frame; a
                             // capture would dangle after the temporary lambda is gone.
                             co_await f;
                             co_return std::monostate{};
                         }(b.notifyClosing()),
                         [](auto&) { return "done"; });
                 },
                 3, "done"},
        LimitRow{"DownloadCharacterWaitsTenAdoptionLimits",
                 [](MainWindowBridge& b) {
                     // An adoption may take 60 s, and ten times that gives the 600 s expected
                     // here.
                     return describe<bool>(b.downloadCharacter("luna"),
                                           [](bool ok) { return ok ? "true" : "false"; });
                 },
                 600, "false"},
        LimitRow{"SendSms",
                 [](MainWindowBridge& b) {
                     return describe<AccountReply>(b.sendSms("13800138000"), replyText);
                 },
                 25, R"({"ok":false,"message":"操作超时，请重试","retryAfter":null})"},
        LimitRow{"Login",
                 [](MainWindowBridge& b) {
                     return describe<AccountReply>(b.login("13800138000", "123456"), replyText);
                 },
                 25, R"({"ok":false,"message":"操作超时，请重试","retryAfter":null})"},
        LimitRow{"Logout",
                 [](MainWindowBridge& b) { return describe<AccountReply>(b.logout(), replyText); },
                 25, R"({"ok":false,"message":"操作超时，请重试","retryAfter":null})"},
        LimitRow{"SyncNow",
                 [](MainWindowBridge& b) { return describe<AccountReply>(b.syncNow(), replyText); },
                 25, R"({"ok":false,"message":"操作超时，请重试","retryAfter":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CallLimitTest, AHangingPetWindowCostsTheCallItsLimitAndNoMore) {
    HangingPetWindow hanging(petEnd);
    std::function<std::string()> result = GetParam().call(library);
    const Duration limit =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(GetParam().seconds));
    // The clock stops 1 ms short of the limit, at 2999 ms for a 3 s row. By then the pet window
    // must hold exactly one open reply, which shows that the call arrived and was not repeated.
    // The last millisecond lets the limit fire.
    loop.advance(limit - 1ms);
    ASSERT_EQ(hanging.replies.size(), 1u);
    loop.advance(1ms);
    EXPECT_EQ(result(), GetParam().result);
    // The streamed front() is evaluated only when the check fails, and then there is a line to
    // show, so an empty log is no problem here.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();  // a time-out is not logged
}

TEST_F(PetChannelTest, WithoutAPetWindowEveryCallFailsAtOnceIntoItsFallback) {
    petEnd.setHandler(nullptr);
    Future<LibraryState> got = library.getState();
    Future<std::optional<AccountView>> accountView = library.getAccount();
    Future<std::vector<ReadyPet>> ready = library.takeReady();
    Future<bool> download = library.downloadCharacter("luna");
    Future<AccountReply> sms = library.sendSms("13800138000");
    Future<void> closing = library.notifyClosing();
    library.quit();
    library.refreshCustom();
    loop.flush();
    // The error is the same BridgeTimeout as for a hanging window, although the loop was only
    // flushed and no time was advanced.
    EXPECT_EQ(outcome(got), "failed: BridgeTimeout(getState)");
    EXPECT_EQ(accountView.value(), std::nullopt);
    EXPECT_TRUE(ready.value().empty());
    EXPECT_FALSE(download.value());
    // This is the text for a failed call. A call that runs out its 25 s gets a different one, as
    // the limit rows show.
    EXPECT_EQ(sms.value().message, "操作失败，请重试");
    EXPECT_EQ(outcome(closing), "ok");
    // Eight calls found no pet window, yet this log holds one line, the one for sendSms. The
    // others must not write to it.
    ASSERT_EQ(log.linesOf("kibbo.bridge").size(), 1u);
    EXPECT_TRUE(log.linesOf("kibbo.bridge")[0].starts_with("kibbo.bridge: sendSms failed: "));
}

TEST_F(PetChannelTest, ReadsThePetWindowsStateAccountAndVoices) {
    state = LibraryState("builtin-cat", {"builtin-dog", "builtin-cat"});
    account.current = AccountView{.phoneMasked = "138****8000",
                                  .name = "小明",
                                  .lastSyncAt = WallTime(std::chrono::milliseconds(1767603600000)),
                                  .syncing = true};
    choices = {{"builtin-cat", "soft"}, {"builtin-dog", "off"}};
    Future<LibraryState> got = library.getState();
    Future<std::optional<AccountView>> view = library.getAccount();
    Future<std::optional<VoiceMap>> voices = library.getVoices();
    loop.flush();
    // State, account and voices travel as Json and are rebuilt on the library side, so these
    // comparisons by value cover the conversion in both directions.
    EXPECT_EQ(got.value(), state);
    EXPECT_EQ(view.value(), account.current);
    EXPECT_EQ(voices.value(), (VoiceMap{{"builtin-cat", "soft"}, {"builtin-dog", "off"}}));
}

TEST_F(PetChannelTest, AGetStateReplyThatIsNotAMapIsAnErrorNotATimeout) {
    // An answer does arrive here, at once, but it is a plain string. The error therefore has to
    // name the shape of the reply rather than report a time-out.
    petEnd.setHandler([](std::string, Json) { return readyFuture(Json("state")); });
    Future<LibraryState> got = library.getState();
    loop.flush();
    EXPECT_EQ(outcome(got), "failed: getState: the reply is not a map");
}

TEST_F(PetChannelTest, ChoosingNoVoiceMutesThePetAndReturnsTheNewChoices) {
    choices = {{"builtin-cat", "soft"}};
    // The missing voice reaches the fixture's chooseVoice as nullopt and is stored there as "off".
    // The reply carries the choices as they stand after the change, so the caller needs no
    // getVoices of its own.
    Future<std::optional<VoiceMap>> voices = library.chooseVoice("builtin-cat", std::nullopt);
    loop.flush();
    EXPECT_EQ(voices.value(), (VoiceMap{{"builtin-cat", "off"}}));
}

TEST_F(PetChannelTest, AChooseVoiceWithoutAPetIdFailsTheCall) {
    // Unlike adopt, which answers a bad pet id with a reply whose "ok" is false, chooseVoice fails
    // the future itself. The empty `choices` afterwards shows that the service was not run.
    Future<Json> reply = libraryEnd.invoke("chooseVoice", Json{{"voice", "soft"}});
    loop.flush();
    EXPECT_TRUE(reply.hasError());
    EXPECT_TRUE(choices.empty());
}

TEST_F(PetChannelTest, DownloadCharacterIsTrueOnlyForAnInstalledCharacter) {
    struct Row {
        const char* name;
        std::function<Future<bool>()> petSide;
        bool result;
        bool logged;
    };
    const Row rows[] = {
        {"installed", [] { return readyFuture(true); }, true, false},
        {"not installed", [] { return readyFuture(false); }, false, false},
        {"failed",
         [] { return failedFuture<bool>(std::make_exception_ptr(std::runtime_error("offline"))); },
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one log, so the line of an earlier row would otherwise count against a
        // later one.
        log.clear();
        // Holding `row` by reference is enough, because the flush below completes the download
        // before the loop moves on to the next row.
        downloadImpl = [&row](std::string) { return row.petSide(); };
        Future<bool> result = library.downloadCharacter("luna");
        loop.flush();
        EXPECT_EQ(result.value(), row.result);
        EXPECT_EQ(log.linesOf("kibbo.paid"),
                  row.logged ? std::vector<std::string>{"kibbo.paid: downloadCharacter failed: "
                                                        "offline"}
                             : std::vector<std::string>{});
    }
}

TEST_F(PetChannelTest, DownloadReplyOtherThanOkTrueIsFalse) {
    // The value under "ok" has to be the boolean true. A null reply, a null "ok", a bare string
    // and the number 1 must all read as false, without any conversion to a truth value.
    for (Json reply : {Json(nullptr), Json{{"ok", nullptr}}, Json("ok"), Json{{"ok", 1}}}) {
        SCOPED_TRACE(reply.dump());
        petEnd.setHandler([reply](std::string, Json) { return readyFuture(reply); });
        Future<bool> result = library.downloadCharacter("luna");
        loop.flush();
        EXPECT_FALSE(result.value());
    }
}

TEST_F(PetChannelTest, AccountCallsReachTheKeeperAndBringItsReplies) {
    // A refusal by the keeper is a call that worked and whose answer is no. Its own message and
    // its retryAfter of 30 must arrive unchanged, not be replaced by the general failure text.
    account.reply = [] {
        return readyFuture(AccountReply{.ok = false, .message = "验证码错误", .retryAfter = 30});
    };
    Future<AccountReply> sms = library.sendSms("13800138000");
    Future<AccountReply> login = library.login("13800138000", "123456");
    Future<AccountReply> sync = library.syncNow();
    loop.flush();
    const AccountReply refused{.ok = false, .message = "验证码错误", .retryAfter = 30};
    EXPECT_EQ(sms.value(), refused);
    EXPECT_EQ(login.value(), refused);
    EXPECT_EQ(sync.value(), refused);
    EXPECT_EQ(account.calls, (std::vector<std::string>{"sendSms 13800138000",
                                                       "login 13800138000 123456", "syncNow"}));
}

TEST_F(PetChannelTest, LogoutIsOkWithAnEmptyMessageWhateverTheKeeperDid) {
    // The keeper's logout yields no AccountReply, so the one seen here is made up on the way back,
    // with retryAfter left empty.
    Future<AccountReply> reply = library.logout();
    loop.flush();
    EXPECT_EQ(reply.value(), (AccountReply{.ok = true, .message = "", .retryAfter = std::nullopt}));
}

TEST_F(PetChannelTest, AFailingKeeperOrAMissingArgumentIsAFailedAccountCall) {
    account.reply = [] {
        return failedFuture<AccountReply>(std::make_exception_ptr(std::runtime_error("boom")));
    };
    Future<AccountReply> sync = library.syncNow();
    // These two go over the raw transport because the bridge's login and sendSms cannot be called
    // without their arguments. The second sends no arguments at all, which has to be handled like
    // a missing "phone".
    Future<Json> noCode = libraryEnd.invoke("login", Json{{"phone", "13800138000"}});
    Future<Json> noArguments = libraryEnd.invoke("sendSms");
    loop.flush();
    const Json failed = {{"ok", false}, {"message", "操作失败，请重试"}, {"retryAfter", nullptr}};
    EXPECT_EQ(sync.value().toJson(), failed);
    EXPECT_EQ(noCode.value(), failed);
    EXPECT_EQ(noArguments.value(), failed);
    std::vector<std::string> lines = log.linesOf("kibbo.bridge");
    // The order in which the three failures are logged is not part of what is checked, so the
    // lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "kibbo.bridge: login failed: \"code\" is missing or not a string",
                         "kibbo.bridge: sendSms failed: \"phone\" is missing or not a string",
                         "kibbo.bridge: syncNow failed: boom"}));
}

TEST_F(PetChannelTest, WithoutAnAccountKeeperTheAccountIsSignedOutAndCallsFail) {
    NoAccount none;
    // A second pet bridge on the end that the fixture's `pet` uses; once started, it is the one
    // that answers. Its Services are all empty functions, so a download has nothing to run and
    // must come back as false, while NoAccount gives a default AccountView and a failed sendSms.
    PetWindowBridge bare(petEnd, none, PetWindowBridge::Services{});
    bare.start();
    Future<std::optional<AccountView>> view = library.getAccount();
    Future<AccountReply> sms = library.sendSms("13800138000");
    Future<bool> download = library.downloadCharacter("luna");
    loop.flush();
    EXPECT_EQ(view.value(), AccountView{});
    EXPECT_EQ(sms.value().message, "操作失败，请重试");
    EXPECT_FALSE(download.value());
}

TEST_F(PetChannelTest, ClosingQuitAndRefreshReachTheirServices) {
    Future<void> closing = library.notifyClosing();
    library.refreshCustom();
    library.quit();
    // No such method exists on the pet side. The reply is null rather than an error, so an unknown
    // call does not disturb the caller.
    Future<Json> unknown = libraryEnd.invoke("dance");
    loop.flush();
    EXPECT_EQ(outcome(closing), "ok");
    EXPECT_EQ(heard, (std::vector<std::string>{"libraryClosing", "runCustom", "quit"}));
    EXPECT_EQ(unknown.value(), Json(nullptr));
}

// ---- Pushes ----

template <class T>
struct Collected {
    std::vector<T> events;
    Subscription subscription;
    // `events` is declared first, so it exists before listening begins and is still there while
    // `subscription` is being destroyed. The listener holds `this`, so a Collected must not be
    // copied or moved.
    explicit Collected(Stream<T>& stream)
        : subscription(stream.listen([this](const T& e) { events.push_back(e); })) {}
};

TEST_F(PetChannelTest, PushesBecomeStreamEvents) {
    Collected<LibraryState> states(library.states());
    Collected<AccountView> accounts(library.accounts());
    Collected<VoiceMap> voices(library.voices());
    Collected<CharacterProgress> progress(library.characterProgress());
    const LibraryState s("builtin-cat", {"builtin-cat"});
    AccountView v;
    v.phoneMasked = "138****8000";
    v.name = "小明";
    Future<void> pushes[] = {pet.pushState(s), pet.pushAccount(v),
                             pet.pushVoices({{"builtin-cat", "off"}}),
                             pet.pushCharacterProgress("luna", 5, 10)};
    loop.flush();
    for (const Future<void>& push : pushes) {
        // A push that gives up after 3 s would read "ok" too. Since the clock has not moved, these
        // four ended because the library window answered, and the events below confirm it.
        EXPECT_EQ(outcome(push), "ok");
    }
    EXPECT_EQ(states.events, std::vector<LibraryState>{s});
    EXPECT_EQ(accounts.events, std::vector<AccountView>{v});
    EXPECT_EQ(voices.events, (std::vector<VoiceMap>{{{"builtin-cat", "off"}}}));
    EXPECT_EQ(progress.events, (std::vector<CharacterProgress>{{"luna", 5, 10}}));
}

TEST_F(PetChannelTest, PushesThatDoNotReadAreDropped) {
    Collected<std::vector<ReadyPet>> ready(library.readyPets());
    Collected<CharacterProgress> progress(library.characterProgress());
    Collected<VoiceMap> voices(library.voices());
    Collected<AccountView> accounts(library.accounts());
    // Each entry spoils one thing: no pets at all, pets lacking a name or id or having a numeric
    // id, a list where a map with "pets" is expected, a fractional count, a numeric code, a
    // missing total, a numeric phone, and a method the library does not know.
    const std::pair<const char*, const char*> pushes[] = {
        {"petsReady", R"({"pets": []})"},
        {"petsReady",
         R"({"pets": [{"petId": "custom-a"}, {"name": "A"}, {"petId": 1, "name": "B"}]})"},
        {"petsReady", R"([{"petId": "custom-a", "name": "A"}])"},
        {"characterProgress", R"({"code": "luna", "done": 1.5, "total": 10})"},
        {"characterProgress", R"({"code": 3, "done": 1, "total": 10})"},
        {"characterProgress", R"({"code": "luna", "done": 1})"},
        {"accountChanged", R"({"phoneMasked": 138})"},
        {"somethingElse", R"({"pets": [{"petId": "custom-a", "name": "A"}]})"},
    };
    for (const auto& [method, arguments] : pushes) {
        Future<Json> reply = petEnd.invoke(method, Json::parse(arguments));
        loop.flush();
        // The sender gets null and no error even for a push that could not be read, so bad content
        // does not fail the push.
        EXPECT_EQ(reply.value(), Json(nullptr)) << method << " " << arguments;
    }
    // A voice map keeps only string choices; a value that is not a map is empty.
    static_cast<void>(petEnd.invoke("voicesChanged", Json{{"a", "soft"}, {"b", 1}}));
    static_cast<void>(petEnd.invoke("voicesChanged", Json("x")));
    // "syncing" counts only as exactly true, "lastSyncAt" only as an integer.
    static_cast<void>(petEnd.invoke(
        "accountChanged", Json{{"phoneMasked", "1"}, {"syncing", 1}, {"lastSyncAt", 1.5}}));
    loop.flush();
    EXPECT_TRUE(ready.events.empty());
    EXPECT_TRUE(progress.events.empty());
    EXPECT_EQ(voices.events, (std::vector<VoiceMap>{{{"a", "soft"}}, {}}));
    // Apart from the phone it keeps its defaults, because the 1 for "syncing" and the 1.5 for
    // "lastSyncAt" were ignored while the rest of the view was kept. The earlier push with a
    // numeric phone left no event.
    AccountView signedIn;
    signedIn.phoneMasked = "1";
    EXPECT_EQ(accounts.events, std::vector<AccountView>{signedIn});
}

TEST_F(PetChannelTest, APushToAHangingLibraryWindowGivesUpAfter3sWithoutFailing) {
    // A push waits for the library's answer for at most 3 s and then completes normally, so a
    // stuck library window cannot turn the pet window's announcement into an error.
    libraryEnd.setHandler([this](std::string, Json) { return neverAnswered(); });
    Future<void> push = pet.pushState(state);
    EXPECT_DOUBLE_EQ(secondsUntilDone(push, 5s), 3);
    EXPECT_EQ(outcome(push), "ok");
}

// ---- Ready pets ----

std::vector<std::string> ids(const std::vector<ReadyPet>& pets) {
    std::vector<std::string> out;
    for (const ReadyPet& p : pets) {
        // The text holds the name as well as the id, so a comparison also shows which of two names
        // for the same pet was kept.
        out.push_back(p.toString());
    }
    return out;
}

TEST_F(PetChannelTest, ReadyPetsWaitForTheLibraryWindowOncePerIdLatestLast) {
    libraryEnd.setHandler(nullptr);  // no library window yet
    Future<void> first = pet.pushReady({{"custom-a", "阿花"}, {"custom-b", "小黑"}});
    loop.flush();
    Future<void> again = pet.pushReady({{"custom-a", "花花"}});
    loop.flush();
    // Both pushes complete without an error although no window took them; what was announced stays
    // in pending() instead.
    EXPECT_EQ(outcome(first), "ok");
    EXPECT_EQ(outcome(again), "ok");
    // Announcing custom-a again drops its first entry and adds the new one at the end, so the
    // order a, b turns into b, a with the newer name.
    EXPECT_EQ(ids(pet.pending()),
              (std::vector<std::string>{"ReadyPet(custom-b, 小黑)", "ReadyPet(custom-a, 花花)"}));

    // The window starts and collects them; a second collection is empty.
    library.start();
    // The flush between the two collections matters: the first has to empty the pending list
    // before the second is sent.
    Future<std::vector<ReadyPet>> taken = library.takeReady();
    loop.flush();
    Future<std::vector<ReadyPet>> second = library.takeReady();
    loop.flush();
    EXPECT_EQ(ids(taken.value()),
              (std::vector<std::string>{"ReadyPet(custom-b, 小黑)", "ReadyPet(custom-a, 花花)"}));
    EXPECT_TRUE(second.value().empty());
    EXPECT_TRUE(pet.pending().empty());
}

TEST_F(PetChannelTest, ADeliveredPushEmptiesWhatItCarriedAndKeepsLaterAnnouncements) {
    // The library window takes its time to answer, so a second announcement arrives
    // while the first push is out.
    Promise<Json> answer;
    std::vector<Json> received;
    libraryEnd.setHandler([&](std::string, Json arguments) {
        received.push_back(arguments);
        // The first is answered when the test says so, the second never.
        return received.size() == 1 ? answer.future() : neverAnswered();
    });
    Future<void> first = pet.pushReady({{"custom-a", "阿花"}});
    loop.flush();
    // custom-a has not been confirmed yet, so this push carries it again together with custom-b,
    // as received[1] shows below.
    Future<void> second = pet.pushReady({{"custom-b", "小黑"}});
    loop.flush();
    answer.complete(Json(nullptr));
    loop.flush();
    EXPECT_EQ(outcome(first), "ok");
    // The answer to the first push confirms custom-a alone. Clearing the whole list at this point
    // would lose custom-b, which was announced after that push had left.
    EXPECT_EQ(ids(pet.pending()), std::vector<std::string>{"ReadyPet(custom-b, 小黑)"});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], readyPetsToJson({{"custom-a", "阿花"}, {"custom-b", "小黑"}}));
    EXPECT_EQ(outcome(second), "pending");
    // The second push runs out its 3 s. It ends as "ok", but without an answer nothing counts as
    // delivered, so custom-b stays for a later takeReady.
    loop.advance(3s);
    EXPECT_EQ(outcome(second), "ok");
    EXPECT_EQ(ids(pet.pending()), std::vector<std::string>{"ReadyPet(custom-b, 小黑)"});
}

TEST_F(PetChannelTest, AReceivedReadyPushReachesTheStreamAndLeavesNothingPending) {
    Collected<std::vector<ReadyPet>> ready(library.readyPets());
    // The library bridge's answer to the push is what clears the list here, with no takeReady
    // involved.
    Future<void> push = pet.pushReady({{"custom-a", "阿花"}});
    loop.flush();
    EXPECT_EQ(outcome(push), "ok");
    ASSERT_EQ(ready.events.size(), 1u);
    EXPECT_EQ(ids(ready.events[0]), std::vector<std::string>{"ReadyPet(custom-a, 阿花)"});
    EXPECT_TRUE(pet.pending().empty());
}

}  // namespace
}  // namespace kibbo
