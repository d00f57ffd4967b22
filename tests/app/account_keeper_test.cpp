/*
 * Drives an AccountKeeper through code requests, sign-in, sign-out, token refusal and sync against
 * a scripted HTTP transport, a sync completed by hand and a real account file in a temporary
 * directory. A test fills `replies`, calls through keeper(), and lets run() turn the loop until
 * the future is ready. Results are read back from the sent requests, the collected views and
 * events, the captured log and the file. The API client and the keeper depend on each other: the
 * client asks the keeper for the token and tells it when one has expired.
 */
#include "app/pet_window/account_keeper.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBase = "http://service.test";
constexpr const char* kToken = "9c1f0e7d3b2a4c5d6e7f8091a2b3c4d5";
const std::string kLoginOk =
    std::string(R"({"code":0,"message":"","data":{"token":")") + kToken +
    R"(","user":{"id":7,"name":"用户8000","phone_masked":"138****8000"}}})";

// Calls to syncNow() share the one promise `running`, so a sync stays pending until the test
// completes it, and later calls then get that same result at once. syncing() reads the same
// promise and is therefore true from construction, even before the first call.
class FakeSync final : public AccountSync {
  public:
    Future<ApiResult> syncNow() override {
        ++syncs;
        return running.future();
    }
    Future<void> maybeSync() override {
        ++maybes;
        // The time moves only on request, which lets a test tell a tick that synced from one that
        // did not. It is a fixed value, so a second such tick leaves it unchanged.
        if (syncOnTick) {
            last = TimePoint(std::chrono::milliseconds(1767603600000));
        }
        return readyFuture();
    }
    void signedOut() override { ++signOuts; }
    std::optional<TimePoint> lastSyncAt() const override { return last; }
    bool syncing() const override { return !running.future().isReady(); }

    Promise<ApiResult> running;
    std::optional<TimePoint> last;
    bool syncOnTick = false;
    int syncs = 0;
    int maybes = 0;
    int signOuts = 0;
};

class AccountKeeperTest : public testing::Test {
  protected:
    AccountKeeperTest() {
        // Paths the test has not scripted hang, as a service that does not answer.
        transport.answer = [this](const HttpRequest& r) -> std::optional<HttpReply> {
            auto it = replies.find(r.url.substr(std::string(kBase).size()));
            if (it == replies.end()) {
                return std::nullopt;
            }
            if (it->second.status == 0) {
                throw std::runtime_error("connection refused");
            }
            return it->second;
        };
    }

    // Built on first use, so a test can put an account in the store beforehand. Until then the
    // client's token callback answers that there is none.
    AccountKeeper& keeper() {
        if (!_keeper) {
            _keeper = std::make_unique<AccountKeeper>(AccountKeeper::Parts{
                .api = api,
                .deviceId = "3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d",
                .deviceName = "desk",
                .store = store,
                .sync = sync,
                .track = [this](const std::string& event) { tracked.push_back(event); },
                .onView = [this](const AccountView& view) { views.push_back(view); },
                .afterSync = [this] { ++afterSyncs; },
            });
        }
        return *_keeper;
    }
    template <class T>
    T run(Future<T> f) {
        // The check below is an EXPECT because gtest's fatal assertions need a function that
        // returns void.
        loop.runUntilIdle(1s);
        EXPECT_TRUE(f.isReady());
        return f.value();
    }
    // Leaves the sync that the sign-in started pending, with `syncs` already at 1; tests that need
    // it finished complete `sync.running` themselves.
    void signIn() {
        replies["/api/kibbo/auth/login"] = {200, kLoginOk};
        ASSERT_TRUE(run(keeper().login("13800138000", "123456")).ok);
    }
    // Looks only at views still in the vector, so a test that clears `views` drops the earlier
    // ones from this check.
    void expectNoSecretOut() {
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        }
        for (const AccountView& view : views) {
            EXPECT_EQ(view.toJson().dump().find(kToken), std::string::npos);
        }
    }

    LogCapture log;
    ManualLoop loop;
    test::TempDir dir;
    test::FakeHttpTransport transport;
    std::map<std::string, HttpReply> replies;  // by path; status 0 fails the exchange
    ApiClient api{transport, kBase, [this] { return _keeper ? _keeper->token() : std::nullopt; },
                  [this](const std::string& t) { _keeper->expired(t); }};
    AccountStore store{dir.path()};
    FakeSync sync;
    std::vector<std::string> tracked;
    std::vector<AccountView> views;
    int afterSyncs = 0;

  private:
    // Declared last, so it is destroyed first, while the vectors and counter its callbacks write
    // to still exist.
    std::unique_ptr<AccountKeeper> _keeper;
};

TEST_F(AccountKeeperTest, CodeRequestsReplyWithTheirMessageAndWaitingTime) {
    struct Row {
        const char* name;
        HttpReply answer;
        AccountReply reply;
    };
    // A success without a retry_after reports 60 seconds. A refusal passes on its message and wait
    // when given (42), but the 429 row expects no wait although its data holds 30.
    const std::vector<Row> rows = {
        {"sent", {200, R"({"code":0,"data":{"retry_after":45}})"}, {true, "", 45}},
        {"sentWithoutWait", {200, R"({"code":0,"data":null})"}, {true, "", 60}},
        {"refusedWithWait",
         {400, R"({"code":1001,"message":"手机号不对","data":{"retry_after":42}})"},
         {false, "手机号不对", 42}},
        {"refused", {400, R"({"code":1001,"message":"手机号不对"})"}, {false, "手机号不对", {}}},
        {"tooOften",
         {429, R"({"code":1005,"data":{"retry_after":30}})"},
         {false, "操作太频繁，请稍后再试", {}}},
        {"serverDown", {503, "<html>"}, {false, "服务器暂时出错，请稍后再试", {}}},
        {"unreachable", {0, ""}, {false, "网络连接失败，请稍后再试", {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replies["/api/kibbo/sms/send"] = row.answer;
        EXPECT_EQ(run(keeper().sendSms("13800138000")), row.reply);
    }
    EXPECT_FALSE(keeper().signedIn());
}

TEST_F(AccountKeeperTest, SignInKeepsTheAccountForTheUserAloneAndStartsASync) {
    signIn();
    // The body is compared as text, so the order of the keys counts too.
    EXPECT_EQ(
        transport.sent[0].request.body,
        R"({"phone":"13800138000","code":"123456","device_id":"3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d","device_name":"desk"})");
    EXPECT_TRUE(keeper().signedIn());
    EXPECT_EQ(keeper().token(), kToken);
    EXPECT_EQ(store.load(), (Account{kToken, AccountUser{7, "用户8000", "138****8000"}}));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "account.json").c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's mode 0100600 becomes 0600, read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(tracked, std::vector<std::string>{"login"});
    EXPECT_EQ(sync.syncs, 1);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.front().phoneMasked, "138****8000");
    EXPECT_EQ(views.front().name, "用户8000");
    // The login has already been answered while its sync is still pending: signing in does not
    // wait for the sync.
    EXPECT_EQ(keeper().view().syncing, true);

    sync.running.complete(ApiOk{nullptr});
    loop.runUntilIdle(1s);
    EXPECT_FALSE(views.back().syncing);
    EXPECT_EQ(afterSyncs, 1);

    // The next call carries the token.
    replies["/api/kibbo/device/hello"] = {200, R"({"code":0})"};
    run(api.hello("d", "Linux"));
    EXPECT_EQ(transport.header(transport.sent.size() - 1, "Authorization"),
              std::string("Bearer ") + kToken);
    expectNoSecretOut();
}

TEST_F(AccountKeeperTest, ASignInAnswerWithoutAValidAccountChangesNothing) {
    // Each answer is a 200 with code 0, so only its data can give it away: no user, an empty
    // token, a fractional id, a null name, null data, or data that is not an object.
    const std::vector<std::string> answers = {
        R"({"code":0,"data":{"token":"t"}})",
        R"({"code":0,"data":{"token":"","user":{"id":1,"name":"n","phone_masked":"p"}}})",
        R"({"code":0,"data":{"token":"t","user":{"id":1.5,"name":"n","phone_masked":"p"}}})",
        R"({"code":0,"data":{"token":"t","user":{"id":1,"name":null,"phone_masked":"p"}}})",
        R"({"code":0,"data":null})",
        R"({"code":0,"data":"token"})",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        replies["/api/kibbo/auth/login"] = {200, answer};
        EXPECT_EQ(run(keeper().login("13800138000", "123456")),
                  (AccountReply{false, "登录失败，请稍后再试", {}}));
    }
    // A refusal by the service keeps its own message instead of the general one above.
    replies["/api/kibbo/auth/login"] = {400, R"({"code":2002,"message":"验证码不对"})"};
    EXPECT_EQ(run(keeper().login("13800138000", "000000")),
              (AccountReply{false, "验证码不对", {}}));
    EXPECT_FALSE(keeper().signedIn());
    EXPECT_FALSE(test::exists(dir / "account.json"));
    EXPECT_TRUE(tracked.empty());
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(sync.syncs, 0);
}

TEST_F(AccountKeeperTest, SignOutIsLocalEvenWhenTheServiceIsUnreachable) {
    signIn();
    views.clear();
    replies["/api/kibbo/auth/logout"] = {0, ""};
    // The future is held rather than run, so that the next check sees the state before the loop
    // turns.
    Future<void> out = keeper().logout();
    EXPECT_FALSE(keeper().signedIn()) << "forgotten before the service answers";
    run(out);
    // The request must still carry the token the keeper has already forgotten.
    EXPECT_EQ(transport.header(transport.sent.size() - 1, "Authorization"),
              std::string("Bearer ") + kToken);
    EXPECT_FALSE(test::exists(dir / "account.json"));
    EXPECT_EQ(tracked, (std::vector<std::string>{"login", "logout"}));
    EXPECT_EQ(sync.signOuts, 1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0], AccountView::signedOut());
    EXPECT_EQ(keeper().token(), std::nullopt);

    // Signed out, there is nothing to do.
    std::size_t sent = transport.sent.size();
    run(keeper().logout());
    EXPECT_EQ(transport.sent.size(), sent);
    expectNoSecretOut();
}

TEST_F(AccountKeeperTest, ARefusedTokenSignsOutOnlyTheAccountItBelongsTo) {
    signIn();
    // A call made with the token hangs; the user signs in again (a new token) meanwhile.
    Future<ApiResult> slow = api.putSync(0, Json::object());
    // The index is kept because the second login adds another request behind this one.
    const std::size_t slowIndex = transport.sent.size() - 1;
    // Overwrites the first four characters, so the new token starts "ffff0e7d" where the old one
    // starts "9c1f0e7d".
    const std::string second = std::string(kLoginOk).replace(kLoginOk.find(kToken), 4, "ffff");
    replies["/api/kibbo/auth/login"] = {200, second};
    ASSERT_TRUE(run(keeper().login("13800138000", "654321")).ok);
    transport.reply(slowIndex, 401, R"({"code":1003,"message":"x"})");
    loop.runUntilIdle(1s);
    EXPECT_TRUE(keeper().signedIn()) << "the old token's refusal leaves the new sign-in alone";
    EXPECT_TRUE(log.linesOf("kibbo.account").empty());

    // Now the call carries the current token. The empty body shows that the 401 status is enough
    // to sign out.
    replies["/api/kibbo/sync"] = {401, ""};
    ApiResult refused = run(api.putSync(0, Json::object()));
    EXPECT_EQ(refused.message(), "登录已过期，请重新登录");
    EXPECT_FALSE(keeper().signedIn());
    EXPECT_FALSE(test::exists(dir / "account.json"));
    EXPECT_EQ(log.linesOf("kibbo.account"),
              std::vector<std::string>{"kibbo.account: token refused; signed out"});
    EXPECT_EQ(views.back(), AccountView::signedOut());
    expectNoSecretOut();
}

TEST_F(AccountKeeperTest, SyncNeedsASignInAndTheTickReportsATimedSync) {
    EXPECT_EQ(run(keeper().syncNow()), (AccountReply{false, "请先登录", {}}));
    EXPECT_EQ(sync.syncs, 0);
    keeper().start();
    EXPECT_EQ(sync.syncs, 0);

    signIn();
    // Ends the sign-in's own sync. The promise stays completed, so the syncNow() below fails with
    // this same error without waiting.
    sync.running.complete(ApiError{-1, "同步失败，请稍后再试", nullptr});
    loop.runUntilIdle(1s);
    views.clear();
    afterSyncs = 0;
    EXPECT_EQ(run(keeper().syncNow()), (AccountReply{false, "同步失败，请稍后再试", {}}));
    EXPECT_EQ(views.size(), 2u) << "before and after the sync";
    EXPECT_EQ(afterSyncs, 1);

    views.clear();
    run(keeper().tick());
    EXPECT_TRUE(views.empty()) << "nothing synced, nothing to report";
    sync.syncOnTick = true;
    run(keeper().tick());
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].lastSyncAt, sync.last);
    // One from the failed manual sync, which counts as well, and one from the tick that synced;
    // the idle tick adds none.
    EXPECT_EQ(afterSyncs, 2);
    EXPECT_EQ(sync.maybes, 2);
}

TEST_F(AccountKeeperTest, ASavedAccountSignsInAtStartAndACorruptOneIsQuarantined) {
    store.save(Account{kToken, AccountUser{7, "n", "p"}});
    keeper().start();
    EXPECT_TRUE(keeper().signedIn());
    EXPECT_EQ(sync.syncs, 1);

    test::TempDir other;
    // JSON cut off in the middle of a value, so it cannot be parsed.
    test::writeFile(other / "account.json", R"({"schema":1,"token":)");
    AccountStore corrupt(other.path());
    AccountKeeper fresh(
        AccountKeeper::Parts{api, "d", "n", corrupt, sync, [](const std::string&) {}, {}, {}});
    // start() is not called here: the bad file is set aside without it.
    EXPECT_FALSE(fresh.signedIn());
    EXPECT_TRUE(test::exists(other / "account.json.bad"));
    EXPECT_EQ(fresh.view(), AccountView::signedOut());
}

}  // namespace
}  // namespace kibbo
