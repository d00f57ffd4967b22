/*
 * Tests MainWindowModel against three fakes: the pet window's link, the catalog and the request
 * service. Data reaches the model in two ways, as replies to its own queries and as pushes on the
 * link's streams, and many tests fix which one wins when they cross. A test installs its replies,
 * starts or signs in the model, flushes the loop and then reads the model's state or the calls the
 * fakes recorded. Holding a Promise back keeps a call in flight; advancing the loop moves the
 * clock for polls and countdowns.
 */
#include "app/main_window/main_window_model.h"
#include "app/pet_window/adopt_error.h"

#include "core/async/manual_loop.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// The pet window as the model sees it: every call is recorded and answered at once
// unless the test installs another answer.
class FakeLink : public PetWindowLink {
  public:
    // A test pushes with add() and then flushes; the model listens through the accessors below.
    Stream<LibraryState> stateStream;
    Stream<AccountView> accountStream;
    Stream<std::vector<ReadyPet>> readyStream;
    Stream<VoiceMap> voiceStream;
    Stream<CharacterProgress> progressStream;
    // The method and its arguments, separated by spaces and in order of arrival. count() relies on
    // the method coming first.
    std::vector<std::string> calls;

    // Replies are functions, so each call gets a future of its own and a test can swap the answer
    // between two calls.
    std::function<Future<LibraryState>()> stateReply = [] { return readyFuture(LibraryState()); };
    std::function<Future<std::optional<AccountView>>()> accountReply = [] {
        return readyFuture(std::optional<AccountView>(AccountView{}));
    };
    std::function<Future<std::optional<VoiceMap>>()> voicesReply = [] {
        return readyFuture(std::optional<VoiceMap>(VoiceMap{}));
    };
    // Answers with a map of just the chosen pet; no voice becomes "off", the value the model
    // itself shows for it.
    std::function<Future<std::optional<VoiceMap>>(std::string, std::optional<std::string>)>
        chooseReply = [](std::string id, std::optional<std::string> voice) {
            return readyFuture(std::optional<VoiceMap>(VoiceMap{{id, voice.value_or("off")}}));
        };
    std::function<Future<void>(std::string)> adoptReply = [](std::string) { return readyFuture(); };
    std::function<Future<bool>(std::string)> downloadReply = [](std::string) {
        return readyFuture(true);
    };
    // Shared by sendSms, login, logout and syncNow: a test that holds or fails one of them does so
    // for all four.
    std::function<Future<AccountReply>()> accountCallReply = [] {
        return readyFuture(AccountReply{.ok = true, .message = "", .retryAfter = std::nullopt});
    };
    std::vector<ReadyPet> ready;

    void start() override { calls.push_back("start"); }
    Stream<LibraryState>& states() override { return stateStream; }
    Stream<AccountView>& accounts() override { return accountStream; }
    Stream<std::vector<ReadyPet>>& readyPets() override { return readyStream; }
    Stream<VoiceMap>& voices() override { return voiceStream; }
    Stream<CharacterProgress>& characterProgress() override { return progressStream; }
    // Leaves no entry in `calls`, so count() cannot be used for this query.
    Future<LibraryState> getState() override { return stateReply(); }
    Future<std::optional<AccountView>> getAccount() override {
        calls.push_back("getAccount");
        return accountReply();
    }
    Future<std::optional<VoiceMap>> getVoices() override {
        calls.push_back("getVoices");
        return voicesReply();
    }
    Future<std::optional<VoiceMap>> chooseVoice(std::string id,
                                                std::optional<std::string> voice) override {
        // A missing voice is written as "null", to tell it from a voice called "off".
        calls.push_back("chooseVoice " + id + " " + voice.value_or("null"));
        return chooseReply(std::move(id), std::move(voice));
    }
    Future<void> adopt(std::string id) override {
        calls.push_back("adopt " + id);
        return adoptReply(std::move(id));
    }
    Future<bool> downloadCharacter(std::string code) override {
        calls.push_back("downloadCharacter " + code);
        return downloadReply(std::move(code));
    }
    Future<AccountReply> sendSms(std::string phone) override {
        calls.push_back("sendSms " + phone);
        return accountCallReply();
    }
    Future<AccountReply> login(std::string phone, std::string code) override {
        calls.push_back("login " + phone + " " + code);
        return accountCallReply();
    }
    Future<AccountReply> logout() override {
        calls.push_back("logout");
        return accountCallReply();
    }
    Future<AccountReply> syncNow() override {
        calls.push_back("syncNow");
        return accountCallReply();
    }
    Future<std::vector<ReadyPet>> takeReady() override {
        calls.push_back("takeReady");
        // Hands the list over and leaves it empty, so a second call gets no pets.
        return readyFuture(std::exchange(ready, {}));
    }
    void refreshCustom() override { calls.push_back("refreshCustom"); }
    Future<void> notifyClosing() override {
        calls.push_back("notifyClosing");
        return readyFuture();
    }
    void quit() override { calls.push_back("quit"); }

    // Matches by prefix: count("adopt") finds "adopt custom-b", and a longer prefix also checks
    // the arguments.
    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.starts_with(prefix); }));
    }
};

class FakeCatalog : public CatalogSource {
  public:
    // Empty means there is no cache, which is different from a cached catalog with no characters.
    std::optional<std::vector<PaidCharacter>> cached;
    std::function<Future<std::vector<PaidCharacter>>()> fetchReply = [] {
        return readyFuture(std::vector<PaidCharacter>{});
    };
    // Stays empty until save() is called, so a test can tell "not saved" from "saved an empty
    // list".
    std::optional<std::vector<PaidCharacter>> saved;
    std::set<std::string> cards;         // codes whose card is on disk
    std::set<std::string> cardsToFetch;  // codes whose card cacheCard brings
    int fetches = 0;

    std::optional<std::vector<PaidCharacter>> loadCached() override { return cached; }
    Future<std::vector<PaidCharacter>> fetch() override {
        ++fetches;
        return fetchReply();
    }
    void save(const std::vector<PaidCharacter>& catalog) override { saved = catalog; }
    std::optional<std::string> cardFile(const std::string& code) const override {
        return cards.contains(code) ? std::optional("/cards/" + code + ".jpg") : std::nullopt;
    }
    Future<void> cacheCard(const PaidCharacter& c) override {
        // Succeeds even for a code it does not bring; the card then simply stays missing from
        // cardFile().
        if (cardsToFetch.contains(c.code)) {
            cards.insert(c.code);
        }
        return readyFuture();
    }
};

class FakeRequests : public CustomRequestSource {
  public:
    std::function<Future<std::vector<CustomRequestInfo>>()> listReply = [] {
        return readyFuture(std::vector<CustomRequestInfo>{});
    };
    // Counts the loads begun, whether they end or not; the polling test is built on it.
    int lists = 0;
    Future<std::vector<CustomRequestInfo>> list() override {
        ++lists;
        return listReply();
    }
};

// Only code and species vary, so two of these are equal when both match.
PaidCharacter character(std::string code, Species species) {
    return PaidCharacter{.code = std::move(code),
                         .name = "名字",
                         .species = species,
                         .blurb = "",
                         .tags = {},
                         .voices = {},
                         .actions = {"stand"},
                         .cardUrl = std::nullopt};
}

// A pet id is given only where a test needs to know whether the delivered pet is on disk.
CustomRequestInfo request(std::int64_t id, CustomStatus status,
                          std::optional<std::string> petId = std::nullopt) {
    CustomRequestInfo r;
    r.id = id;
    r.name = "阿花";
    r.species = Species::cat;
    r.status = status;
    r.petId = std::move(petId);
    return r;
}

// Counts as signed in, whereas the default AccountView that the link returns counts as signed out.
AccountView signedInView() {
    AccountView view;
    view.phoneMasked = "138****8000";
    view.name = "小明";
    return view;
}

template <class T>
std::string outcome(const Future<T>& f) {
    // Asked before the error, because an unfinished future has neither result nor error.
    if (!f.isReady()) {
        return "pending";
    }
    return f.hasError() ? "failed: " + errorText(f.error()) : "ok";
}

class MainWindowModelTest : public testing::Test {
  protected:
    ManualLoop loop;
    test::TempDir dir;
    LogCapture log;
    FakeLink link;
    FakeCatalog catalog;
    FakeRequests requests;
    // The model sees a change here only after its next scan, so a test fills it before start().
    std::vector<PetPtr> disk;  // what a scan finds
    int scans = 0;
    // Holds references to the fakes above, which is why they are declared first and destroyed
    // last.
    MainWindowModel model{link,
                          [this] {
                              ++scans;
                              return disk;
                          },
                          catalog, requests};
    int notifications = 0;
    // Attached before start(), so the start's own notifications count too; a test compares with a
    // value taken earlier.
    Subscription listening = model.addListener([this] { ++notifications; });

    // A package on disk; an incomplete one lacks its stand clip.
    PetPtr pet(const std::string& id, Species species, PetOrigin origin = PetOrigin::builtin,
               bool complete = true) {
        // Writes real files, because whether a pet is complete is decided by what lies in its
        // directory.
        auto p = std::make_shared<Pet>();
        p->id = id;
        p->name = id;
        p->species = species;
        p->origin = origin;
        p->dir = dir / id;
        p->cover = "cover.png";
        p->actions = {"stand"};
        std::filesystem::create_directories(p->dir);
        test::writeFile(p->dir + "/cover.png", "png");
        // Without the clip the pet is still found by a scan but does not count as installed.
        if (complete) {
            test::writeFile(p->dir + "/stand.mp4", "mp4");
        }
        return p;
    }

    // Replies and disk contents have to be set before this, as the start reads them.
    void start() {
        Future<void> started = model.start();
        loop.flush();
        ASSERT_EQ(outcome(started), "ok");
    }

    // Signs in the way the pet window would, by a push. This also loads the request list, so a
    // test that needs certain requests sets listReply first.
    void signIn() {
        link.accountStream.add(signedInView());
        loop.flush();
    }

    // Flattens the grid to text in its order: the pet's id for an installed entry, "remote" and
    // the code for one still to download.
    std::vector<std::string> plaza() const {
        std::vector<std::string> out;
        for (const PlazaEntry& e : model.plazaPets()) {
            if (const auto* installed = std::get_if<InstalledEntry>(&e)) {
                out.push_back(installed->pet->id);
            } else {
                out.push_back("remote " + std::get<RemoteEntry>(e).character.code);
            }
        }
        return out;
    }
};

// ---- Start ----

TEST_F(MainWindowModelTest, StartReadsThePetWindowsStateAccountVoicesAndMissedReadyPets) {
    disk = {pet("builtin-cat", Species::cat)};
    catalog.cached = std::vector{character("luna", Species::cat)};
    // The fetch fails, so what the model shows afterwards can only come from the cache.
    catalog.fetchReply = [] {
        return failedFuture<std::vector<PaidCharacter>>(
            std::make_exception_ptr(std::runtime_error("offline")));
    };
    const LibraryState state("builtin-cat", {"builtin-cat"});
    link.stateReply = [state] { return readyFuture(state); };
    link.accountReply = [] { return readyFuture(std::optional(signedInView())); };
    link.voicesReply = [] { return readyFuture(std::optional(VoiceMap{{"builtin-cat", "soft"}})); };
    // Became ready before this window listened, so no push will bring it; the start has to ask for
    // it.
    link.ready = {{"custom-a", "阿花"}};
    start();
    EXPECT_EQ(model.state(), state);
    EXPECT_EQ(model.account(), signedInView());
    EXPECT_EQ(model.voices(), (VoiceMap{{"builtin-cat", "soft"}}));
    EXPECT_EQ(model.readyPet(), (ReadyPet{"custom-a", "阿花"}));
    EXPECT_EQ(model.pets(), disk);
    // The fetch failed: the cached catalog stays.
    ASSERT_EQ(model.catalog().size(), 1u);
    EXPECT_EQ(log.linesOf("kibbo.catalog"),
              std::vector<std::string>{"kibbo.catalog: catalog not fetched (offline); keeping "
                                       "the cache"});
    // The link has to listen before the first recorded query, or a push in between would be lost.
    EXPECT_EQ(link.calls.front(), "start");
}

TEST_F(MainWindowModelTest, PushesThatOvertakeTheFirstQueriesWin) {
    // Both replies are held back, so that pushes can overtake them.
    Promise<LibraryState> stateGate;
    Promise<std::optional<AccountView>> accountGate;
    link.stateReply = [&] { return stateGate.future(); };
    link.accountReply = [&] { return accountGate.future(); };
    Future<void> started = model.start();
    loop.flush();
    const LibraryState pushed("builtin-dog", {"builtin-dog"});
    link.stateStream.add(pushed);
    loop.flush();
    // This reply was on its way before the push and is older than it; taking it would put the
    // window back to the wrong pet.
    stateGate.complete(LibraryState("builtin-cat", {"builtin-cat"}));
    loop.flush();
    EXPECT_EQ(model.state(), pushed);

    link.accountStream.add(signedInView());
    loop.flush();
    // The same rule for the account: the late reply says signed out, and the pushed sign-in stays.
    accountGate.complete(std::optional(AccountView{}));
    loop.flush();
    EXPECT_EQ(outcome(started), "ok");
    EXPECT_EQ(model.account(), signedInView());
}

TEST_F(MainWindowModelTest, AStateQueryThatFailsLeavesTheStateToTheNextPush) {
    // A reply that never came and a reply that made no sense are to be treated alike.
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(BridgeTimeout("getState")),
        std::make_exception_ptr(std::runtime_error("getState: the reply is not a map")),
    };
    for (const std::exception_ptr& failure : failures) {
        SCOPED_TRACE(errorText(failure));
        // A new model for each failure, so the second round does not start from the state pushed
        // in the first.
        MainWindowModel fresh(
            link, [] { return std::vector<PetPtr>{}; }, catalog, requests);
        link.stateReply = [failure] { return failedFuture<LibraryState>(failure); };
        link.accountReply = [] { return readyFuture(std::optional(signedInView())); };
        Future<void> started = fresh.start();
        loop.flush();
        EXPECT_EQ(outcome(started), "ok");
        EXPECT_EQ(fresh.state(), LibraryState());
        EXPECT_EQ(fresh.account(), signedInView()) << "the start went on";
        // The state was left at its default, and an ordinary push fills it in.
        link.stateStream.add(LibraryState("builtin-cat", {"builtin-cat"}));
        loop.flush();
        EXPECT_EQ(fresh.state().currentPetId(), "builtin-cat");
    }
}

// ---- Catalog ----

TEST_F(MainWindowModelTest, AFetchedCatalogIsShownSavedAndItsCardsAppearOneByOne) {
    const std::vector<PaidCharacter> fetched = {character("luna", Species::cat),
                                                character("max", Species::dog)};
    catalog.fetchReply = [fetched] { return readyFuture(fetched); };
    // One card is there before the start and the other is not.
    catalog.cards = {"max"};  // already on disk
    catalog.cardsToFetch = {"luna", "max"};
    start();
    EXPECT_EQ(model.catalog(), fetched);
    EXPECT_EQ(catalog.saved, fetched);
    // Found only because the model asked for the card to be cached; the fake had none for this
    // code before.
    EXPECT_EQ(model.cardFile("luna"), "/cards/luna.jpg");
}

TEST_F(MainWindowModelTest, ShowingTheWindowFetchesTheCatalogOnlyWhenTheLastFetchIsAMinuteOld) {
    start();
    ASSERT_EQ(catalog.fetches, 1);
    // The start has loaded the voices already, so the test counts from here.
    const int voiceLoads = link.count("getVoices");
    model.setVisible(false);
    // One second short of a minute since the fetch made by the start.
    loop.advance(59s);
    model.setVisible(true);
    loop.flush();
    EXPECT_EQ(catalog.fetches, 1);
    EXPECT_EQ(link.count("getVoices"), voiceLoads + 1) << "showing reloads the voices";
    model.setVisible(true);  // already visible: nothing
    model.setVisible(false);
    // 59 + 1 = 60 seconds after the last fetch. The showing at 59 did not fetch, and so did not
    // restart the minute either.
    loop.advance(1s);
    model.setVisible(true);
    loop.flush();
    EXPECT_EQ(catalog.fetches, 2);
}

// ---- The discover grid ----

TEST_F(MainWindowModelTest, PlazaListsOwnPetsThenTheCatalogThenPaidPetsThatLeftIt) {
    disk = {
        pet("builtin-cat", Species::cat),
        pet("builtin-dog", Species::dog),
        pet("custom-mimi", Species::cat, PetOrigin::custom),
        pet("paid-luna", Species::cat, PetOrigin::paid),         // installed, listed
        pet("paid-max", Species::dog, PetOrigin::paid, false),   // incomplete, listed
        pet("paid-old", Species::cat, PetOrigin::paid),          // left the catalog
        pet("paid-gone", Species::cat, PetOrigin::paid, false),  // left, incomplete
        pet("builtin-vemira", Species::girl),
    };
    catalog.cached = std::vector{character("luna", Species::cat), character("max", Species::dog),
                                 character("kiki", Species::cat), character("aya", Species::girl)};
    // The fetch returns what the cache held, so the catalog is the same before and after it.
    catalog.fetchReply = [this] { return readyFuture(*catalog.cached); };
    start();

    // First the pets that were not bought, in disk order, then the catalog in its own order, each
    // entry installed or remote. "paid-old" comes last, as the catalog no longer lists it. "max"
    // is remote because its files are incomplete, "paid-gone" has neither complete files nor a
    // catalog entry, and the girls belong to the other group.
    EXPECT_EQ(plaza(),
              (std::vector<std::string>{"builtin-cat", "builtin-dog", "custom-mimi", "paid-luna",
                                        "remote max", "remote kiki", "paid-old"}));
    // The filter works on both kinds of entry and keeps the order: the two dogs go, one installed
    // and one remote.
    model.setCategory(Category::cat);
    EXPECT_EQ(plaza(), (std::vector<std::string>{"builtin-cat", "custom-mimi", "paid-luna",
                                                 "remote kiki", "paid-old"}));
    model.setGroup(Group::people);
    // The cat filter has no meaning among people, so changing the group resets it.
    EXPECT_EQ(model.category(), Category::allPeople);
    EXPECT_EQ(plaza(), (std::vector<std::string>{"builtin-vemira", "remote aya"}));

    EXPECT_EQ(model.catalogStateOf("luna"), CatalogState::installed);
    EXPECT_EQ(model.catalogStateOf("max"), CatalogState::available);
    // On disk but without its clip, which is the same as not installed.
    EXPECT_EQ(model.installed("max"), nullptr);
    // A code exists only for a paid pet: "paid-luna" gives "luna", a built-in one gives nothing.
    EXPECT_EQ(MainWindowModel::codeOf(*disk[3]), "luna");
    EXPECT_EQ(MainWindowModel::codeOf(*disk[0]), std::nullopt);
}

TEST_F(MainWindowModelTest, ACharacterBeingDownloadedShowsAsRemoteEvenWhenInstalled) {
    disk = {pet("paid-luna", Species::cat, PetOrigin::paid),
            pet("paid-old", Species::cat, PetOrigin::paid)};
    catalog.cached = std::vector{character("luna", Species::cat)};
    catalog.fetchReply = [this] { return readyFuture(*catalog.cached); };
    // One promise per download, so both are in flight together.
    Promise<bool> luna;
    Promise<bool> old;
    link.downloadReply = [&](std::string code) {
        return code == "luna" ? luna.future() : old.future();
    };
    start();
    Future<void> a = model.download("luna");
    Future<void> b = model.download("old");
    loop.flush();
    // A download may be replacing files, so neither pet is offered as installed. "luna" can still
    // appear through the catalog; "old" is not in it and is missing from the grid until its
    // download ends.
    EXPECT_EQ(plaza(), std::vector<std::string>{"remote luna"});
    EXPECT_EQ(model.catalogStateOf("luna"), CatalogState::downloading);
    luna.complete(true);
    old.complete(true);
    loop.flush();
    EXPECT_EQ(plaza(), (std::vector<std::string>{"paid-luna", "paid-old"}));
}

// Choosing the group already shown must not clear the filter or cause a redraw.
TEST_F(MainWindowModelTest, SwitchingToTheSelectedGroupKeepsTheCategory) {
    model.setCategory(Category::cat);
    const int before = notifications;
    model.setGroup(Group::pets);
    EXPECT_EQ(model.category(), Category::cat);
    EXPECT_EQ(notifications, before);
    model.setGroup(Group::people);
    EXPECT_EQ(model.category(), Category::allPeople);
    EXPECT_EQ(model.group(), Group::people);
}

TEST_F(MainWindowModelTest, MinePetsAreTheAdoptedOnesInAdoptionOrder) {
    disk = {pet("builtin-cat", Species::cat), pet("builtin-dog", Species::dog)};
    link.stateReply = [] {
        // "gone" is adopted but not on disk, so it is skipped. The rest follow this list, which is
        // the reverse of the disk's order.
        return readyFuture(LibraryState("builtin-cat", {"builtin-dog", "gone", "builtin-cat"}));
    };
    start();
    ASSERT_EQ(model.minePets().size(), 2u);
    EXPECT_EQ(model.minePets()[0]->id, "builtin-dog");
    EXPECT_EQ(model.petById("builtin-cat"), disk[0]);
}

// ---- Downloads ----

TEST_F(MainWindowModelTest, OneDownloadPerCodeWithItsProgress) {
    Promise<bool> done;
    link.downloadReply = [&](std::string) { return done.future(); };
    start();
    Future<void> first = model.download("luna");
    // Ends at once without sending a second call; it does not wait for the first one.
    Future<void> second = model.download("luna");
    loop.flush();
    EXPECT_EQ(link.count("downloadCharacter"), 1);
    EXPECT_EQ(outcome(second), "ok");
    // The entry exists from the beginning, before any progress is reported, so the screen can show
    // the download as running.
    EXPECT_EQ(model.downloads(), (std::map<std::string, double>{{"luna", 0.0}}));

    // Each row starts from the result of the one before, so a report that is ignored has to leave
    // 0.5 in place. 12 of 10 would be 1.2 and is held at 1.0.
    const std::pair<CharacterProgress, double> reports[] = {
        {{"luna", 5, 10}, 0.5},
        {{"luna", 5, 0}, 0.5},    // total 0: nothing
        {{"max", 9, 10}, 0.5},    // not downloading here: nothing
        {{"luna", 12, 10}, 1.0},  // clamped
    };
    for (const auto& [report, expected] : reports) {
        link.progressStream.add(report);
        loop.flush();
        EXPECT_DOUBLE_EQ(model.downloads().at("luna"), expected) << report.code;
        EXPECT_FALSE(model.downloads().contains("max"));
    }
    const int scansBefore = scans;
    done.complete(true);
    loop.flush();
    EXPECT_EQ(outcome(first), "ok");
    EXPECT_TRUE(model.downloads().empty());
    // The new files are noticed by one scan at the end, not by scans along the way.
    EXPECT_EQ(scans, scansBefore + 1);
    EXPECT_EQ(model.takeMessage(), std::nullopt);
}

TEST_F(MainWindowModelTest, AFailedDownloadSaysSoAndCanBeRetried) {
    link.downloadReply = [](std::string) { return readyFuture(false); };
    start();
    Future<void> failed = model.download("luna");
    loop.flush();
    // The download's future carries no result to the screen; the user learns of the failure from
    // this message.
    EXPECT_EQ(model.takeMessage(), "下载失败，请重试");
    EXPECT_EQ(model.takeMessage(), std::nullopt) << "a message is taken once";
    EXPECT_TRUE(model.downloads().empty());
    // The failed entry was removed; left in place, it would make this look like a download still
    // running.
    Future<void> again = model.download("luna");
    loop.flush();
    EXPECT_EQ(link.count("downloadCharacter"), 2);
}

// ---- Adoption ----

TEST_F(MainWindowModelTest, AFailedAdoptionBecomesItsMessage) {
    // One row per way an adoption can end. Only missing assets have a text of their own; the other
    // failures share the request to try again.
    struct Row {
        const char* name;
        std::exception_ptr error;  // null: success
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {"success", nullptr, std::nullopt},
        {"missing assets", std::make_exception_ptr(AdoptError(AdoptError::kMissingAssets)),
         "素材缺失"},
        {"busy", std::make_exception_ptr(AdoptError(AdoptError::kBusy)), "切换失败，请重试"},
        {"unknown", std::make_exception_ptr(AdoptError(AdoptError::kUnknownPet)),
         "切换失败，请重试"},
        {"no acknowledgement", std::make_exception_ptr(BridgeTimeout("ack")), "切换失败，请重试"},
        {"no reply", std::make_exception_ptr(BridgeTimeout("adopt")), "切换失败，请重试"},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        link.adoptReply = [&row](std::string) {
            // Uses the row by reference, which holds because the adoption ends within the same
            // turn of the loop.
            return row.error ? failedFuture<void>(row.error) : readyFuture();
        };
        Future<void> adoption = model.adopt("builtin-cat");
        loop.flush();
        // The future succeeds in each case: a failure is reported by the message and not thrown at
        // the screen.
        EXPECT_EQ(outcome(adoption), "ok");
        // Also empties the message, so that one row's text cannot pass for the next row's.
        EXPECT_EQ(model.takeMessage(), row.message);
    }
}

TEST_F(MainWindowModelTest, TheReadyBannerShowsEachPetOnceAndTheLatestNewOne) {
    start();
    link.readyStream.add({{"custom-a", "阿花"}});
    loop.flush();
    EXPECT_EQ(model.readyPet(), (ReadyPet{"custom-a", "阿花"}));
    // Dismissing clears the banner but does not forget the pet, which the next push relies on.
    model.dismissReady();
    link.readyStream.add({{"custom-a", "阿花"}});
    loop.flush();
    EXPECT_EQ(model.readyPet(), std::nullopt) << "announced before";
    // The list repeats an announced pet next to a new one; only the new one may raise the banner.
    link.readyStream.add({{"custom-a", "阿花"}, {"custom-b", "小黑"}});
    loop.flush();
    EXPECT_EQ(model.readyPet(), (ReadyPet{"custom-b", "小黑"}));

    Future<void> adoption = model.adoptReady();
    // Checked before the loop runs: the banner goes at once, so a second click cannot adopt the
    // pet again.
    EXPECT_EQ(model.readyPet(), std::nullopt);
    loop.flush();
    EXPECT_EQ(link.count("adopt custom-b"), 1);
    // With no banner there is nothing to adopt, and no call is sent.
    Future<void> nothing = model.adoptReady();
    loop.flush();
    EXPECT_EQ(link.count("adopt"), 1);
}

// ---- Voices ----

TEST_F(MainWindowModelTest, AVoiceChoiceShowsAtOnceAndTheConfirmedChoicesFollow) {
    disk = {pet("builtin-cat", Species::cat)};
    // Holds the confirmation back, so that the choice can be seen before it.
    Promise<std::optional<VoiceMap>> reply;
    link.chooseReply = [&](std::string, std::optional<std::string>) { return reply.future(); };
    start();
    Future<void> choosing = model.chooseVoice(disk[0], std::nullopt);
    // No flush has happened yet. Choosing no voice shows as "off".
    EXPECT_EQ(model.voices(), (VoiceMap{{"builtin-cat", "off"}}));
    // The confirmed map replaces the whole of the model's own, which is how "builtin-dog" comes in
    // as well.
    reply.complete(VoiceMap{{"builtin-cat", "off"}, {"builtin-dog", "soft"}});
    loop.flush();
    EXPECT_EQ(model.voices(), (VoiceMap{{"builtin-cat", "off"}, {"builtin-dog", "soft"}}));
    EXPECT_EQ(link.count("chooseVoice builtin-cat null"), 1);
}

TEST_F(MainWindowModelTest, AFailedVoiceChoiceSaysSoAndRestoresThePetWindowsChoices) {
    disk = {pet("builtin-cat", Species::cat)};
    link.chooseReply = [](std::string, std::optional<std::string>) {
        // An empty reply, as opposed to an empty map, means the choice was not accepted.
        return readyFuture(std::optional<VoiceMap>());
    };
    link.voicesReply = [] { return readyFuture(std::optional(VoiceMap{{"builtin-cat", "soft"}})); };
    start();
    Future<void> choosing = model.chooseVoice(disk[0], "bright");
    // The choice is shown although it is about to fail; the check has to come before the flush.
    EXPECT_EQ(model.voices().at("builtin-cat"), "bright");
    loop.flush();
    EXPECT_EQ(model.takeMessage(), "设置失败，请重试");
    // Not undone from memory: the model asks for the voices again and takes what the pet window
    // has.
    EXPECT_EQ(model.voices().at("builtin-cat"), "soft");
}

// ---- The request list ----

TEST_F(MainWindowModelTest, TheRequestListHidesUnpaidRequestsAndFetchesMissingDeliveries) {
    disk = {pet("custom-here", Species::cat, PetOrigin::custom)};
    // A draft and an unpaid request are in the reply but must not be listed; a failed one must be.
    requests.listReply = [] {
        return readyFuture(std::vector{
            request(1, CustomStatus::draft), request(2, CustomStatus::pendingPayment),
            request(3, CustomStatus::generating),
            request(4, CustomStatus::delivered, "custom-here"), request(5, CustomStatus::failed)});
    };
    start();
    // Without a sign-in the list stays empty, although the service would answer.
    EXPECT_TRUE(model.customs().empty()) << "signed out";
    EXPECT_EQ(link.count("refreshCustom"), 0);
    signIn();
    std::vector<std::int64_t> shown;
    for (const auto& r : model.customs()) {
        shown.push_back(r.id);
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(link.count("refreshCustom"), 0) << "the delivered pet is installed";

    requests.listReply = [] {
        // This pet is not on disk, so the pet window is told to fetch it, once for the load.
        return readyFuture(std::vector{request(6, CustomStatus::delivered, "custom-away")});
    };
    Future<void> load = model.loadCustoms();
    loop.flush();
    EXPECT_EQ(link.count("refreshCustom"), 1);
}

TEST_F(MainWindowModelTest, AStaleOrSignedOutLoadTouchesNothing) {
    start();
    signIn();
    // Replaces the answer only after the sign-in has loaded its list, so gates 0 to 2 belong to
    // the three loads below. A fourth load would make at() throw.
    std::vector<Promise<std::vector<CustomRequestInfo>>> gates(3);
    std::size_t next = 0;
    requests.listReply = [&] { return gates.at(next++).future(); };
    // An older load that ends after a newer one is dropped.
    Future<void> older = model.loadCustoms();
    Future<void> newer = model.loadCustoms();
    // The later load ends first and sets the list; the earlier one must not overwrite it
    // afterwards.
    gates[1].complete(std::vector{request(2, CustomStatus::paid)});
    loop.flush();
    gates[0].complete(std::vector{request(1, CustomStatus::paid)});
    loop.flush();
    ASSERT_EQ(model.customs().size(), 1u);
    EXPECT_EQ(model.customs()[0].id, 2);

    // A load in flight while the user signs out leaves the list empty.
    Future<void> inFlight = model.loadCustoms();
    // The logout succeeds while the third load is still open; its result belongs to an account
    // that has left.
    Future<void> out = model.logout();
    loop.flush();
    gates[2].complete(std::vector{request(3, CustomStatus::paid)});
    loop.flush();
    EXPECT_TRUE(model.customs().empty());
    EXPECT_FALSE(model.signedIn());
}

TEST_F(MainWindowModelTest, AFailedLoadKeepsTheListShownBefore) {
    start();
    requests.listReply = [] { return readyFuture(std::vector{request(1, CustomStatus::review)}); };
    // Fills the list with one request, so there is something to lose when the next load fails.
    signIn();
    requests.listReply = [] {
        return failedFuture<std::vector<CustomRequestInfo>>(
            std::make_exception_ptr(CustomFailure("网络不可用")));
    };
    Future<void> load = model.loadCustoms();
    loop.flush();
    // The failure is not passed on, and the list from the sign-in remains.
    EXPECT_EQ(outcome(load), "ok");
    ASSERT_EQ(model.customs().size(), 1u);
}

TEST_F(MainWindowModelTest, TheListIsPolledEvery30sOnlyWhileItsTabShowsRequestsInProgress) {
    start();
    // A paid request still has work ahead of it, which is one of the conditions for polling.
    requests.listReply = [] { return readyFuture(std::vector{request(1, CustomStatus::paid)}); };
    signIn();
    const int afterSignIn = requests.lists;
    loop.advance(90s);
    EXPECT_EQ(requests.lists, afterSignIn) << "the discover tab is shown";

    model.setTab(MainWindowModel::kMineTab);
    loop.flush();
    // Taken after the flush, so a load caused by opening the tab is part of the base.
    const int onTab = requests.lists;
    loop.advance(90s);
    // 90 / 30 = 3 loads.
    EXPECT_EQ(requests.lists, onTab + 3);

    // Hiding the window stops the poll although the tab and the request stay the same.
    model.setVisible(false);
    loop.advance(90s);
    EXPECT_EQ(requests.lists, onTab + 3);
    // Showing it starts the poll again with a full interval: one load in the next 30 s, not the
    // three that were missed.
    model.setVisible(true);
    loop.advance(30s);
    EXPECT_EQ(requests.lists, onTab + 4);

    requests.listReply = [] {
        return readyFuture(std::vector{request(1, CustomStatus::delivered)});
    };
    loop.advance(30s);  // this load finds nothing in progress
    loop.advance(90s);
    // One load finds the request delivered and is the last: the 90 s after it add none.
    EXPECT_EQ(requests.lists, onTab + 5);
}

// ---- Account ----

TEST_F(MainWindowModelTest, SyncSaysDoneAndIsIgnoredWhileAnAccountCallRuns) {
    start();
    signIn();
    // Keeps the sync open, so the calls below meet a busy account.
    Promise<AccountReply> gate;
    link.accountCallReply = [&] { return gate.future(); };
    Future<void> sync = model.syncNow();
    // Set as soon as syncNow() is called, before the loop runs, so that there is no gap for a
    // second call.
    EXPECT_TRUE(model.accountBusy());
    Future<void> again = model.syncNow();
    Future<void> out = model.logout();
    loop.flush();
    // Neither the second sync nor the logout is sent, and neither is queued: the count is taken
    // again nowhere, but the account is still signed in at the end.
    EXPECT_EQ(link.count("syncNow") + link.count("logout"), 1);
    gate.complete(AccountReply{.ok = true, .message = "", .retryAfter = std::nullopt});
    loop.flush();
    EXPECT_FALSE(model.accountBusy());
    EXPECT_EQ(model.takeMessage(), "同步完成");
    EXPECT_TRUE(model.signedIn());
}

TEST_F(MainWindowModelTest, AFailedAccountCallLeavesItsMessageAsTheAccountError) {
    start();
    signIn();
    link.accountCallReply = [] {
        return readyFuture(
            AccountReply{.ok = false, .message = "操作超时，请重试", .retryAfter = std::nullopt});
    };
    Future<void> sync = model.syncNow();
    loop.flush();
    // A failed account call stays beside the form until it is cleared; the passing message is left
    // unused.
    EXPECT_EQ(model.accountError(), "操作超时，请重试");
    EXPECT_EQ(model.takeMessage(), std::nullopt);
    model.clearAccountError();
    EXPECT_EQ(model.accountError(), std::nullopt);
}

TEST_F(MainWindowModelTest, AnExpiredSignInSignsOutOnceAndShowsTheMineTab) {
    start();
    requests.listReply = [] { return readyFuture(std::vector{request(1, CustomStatus::paid)}); };
    signIn();
    Promise<AccountReply> gate;
    link.accountCallReply = [&] { return gate.future(); };
    // Several requests can be refused at the same time, so a second report during the sign-out
    // must not start another.
    model.loginExpired();
    model.loginExpired();
    loop.flush();
    EXPECT_EQ(link.count("logout"), 1);
    EXPECT_EQ(model.tab(), MainWindowModel::kMineTab);
    // Like a message, the wish to close the flow is taken once.
    EXPECT_TRUE(model.takeCloseFlow());
    EXPECT_FALSE(model.takeCloseFlow());
    EXPECT_EQ(model.takeMessage(), "登录已过期，请重新登录");
    // Even a failed logout ends signed out, since the sign-in is no longer accepted. Its text is
    // dropped, as the expiry message has already told the user.
    gate.complete(AccountReply{.ok = false, .message = "x", .retryAfter = std::nullopt});
    loop.flush();
    EXPECT_FALSE(model.signedIn());
    EXPECT_TRUE(model.customs().empty());
    EXPECT_EQ(model.accountError(), std::nullopt);
    // There is no sign-in left to expire, so the tab's flow is not closed again.
    model.loginExpired();  // signed out: nothing
    EXPECT_FALSE(model.takeCloseFlow());
}

// ---- Sign-in ----

TEST_F(MainWindowModelTest, SignInChecksTheFormBeforeAskingThePetWindow) {
    struct Row {
        const char* phone;
        const char* code;
        std::optional<std::string> error;
    };
    // A phone number has eleven digits and starts with 1, but not with 12; a code has six digits.
    // Blanks and tabs around either are removed first. The last row breaks both rules and reports
    // the phone.
    const Row rows[] = {
        {" 13800138000 ", "123456", std::nullopt},  // trimmed
        {"12800138000", "123456", "请输入正确的手机号"},
        {"1380013800", "123456", "请输入正确的手机号"},
        {"23800138000", "123456", "请输入正确的手机号"},
        {"1380013800a", "123456", "请输入正确的手机号"},
        {"13800138000", "12345", "请输入6位验证码"},
        {"13800138000", " 123456\t", std::nullopt},
        {"13800138000", "12345a", "请输入6位验证码"},
        {"12800138000", "12345", "请输入正确的手机号"},  // the phone first
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.phone) + "/" + row.code);
        // Each row counts only its own call.
        link.calls.clear();
        Future<void> login = model.login(row.phone, row.code);
        loop.flush();
        EXPECT_EQ(model.accountError(), row.error);
        // The full text checks that the trimmed values are sent, and that a form with an error
        // sends nothing.
        EXPECT_EQ(link.count("login 13800138000 123456"), row.error ? 0 : 1);
    }
}

TEST_F(MainWindowModelTest, ACodeReplyWithAWaitCountsDownOnceASecond) {
    start();
    link.accountCallReply = [] {
        return readyFuture(AccountReply{.ok = true, .message = "", .retryAfter = 60});
    };
    Future<void> sent = model.sendCode(" 13800138000 ");
    loop.flush();
    EXPECT_EQ(link.count("sendSms 13800138000"), 1);
    EXPECT_EQ(model.codeWait(), 60);
    loop.advance(1s);
    // The count drops by one for each second that passes.
    EXPECT_EQ(model.codeWait(), 59);
    // Ends without a call to the pet window as long as the wait is above zero.
    Future<void> refused = model.sendCode("13800138000");
    loop.flush();
    EXPECT_EQ(link.count("sendSms"), 1) << "still waiting";
    loop.advance(59s);
    EXPECT_EQ(model.codeWait(), 0);
    // Stops at zero and does not run on into negative numbers.
    loop.advance(5s);
    EXPECT_EQ(model.codeWait(), 0);
}

TEST_F(MainWindowModelTest, ARefusedCodeStillWaitsButNoWaitStartsNoCountdown) {
    struct Row {
        bool ok;
        std::optional<std::int64_t> retryAfter;
        int wait;
    };
    // The wait depends on the reply's number and not on its success: a refusal with 30 waits, a
    // success with 0 or with none does not.
    const Row rows[] = {{false, 30, 30}, {true, 0, 0}, {true, std::nullopt, 0}};
    start();
    for (const Row& row : rows) {
        link.accountCallReply = [&row] {
            return readyFuture(AccountReply{
                .ok = row.ok, .message = row.ok ? "" : "太频繁", .retryAfter = row.retryAfter});
        };
        Future<void> sent = model.sendCode("13800138000");
        loop.flush();
        EXPECT_EQ(model.codeWait(), row.wait);
        // Longer than the 30 s of the first row; a wait still running would make the next row's
        // sendCode() do nothing.
        loop.advance(60s);
    }
}

TEST_F(MainWindowModelTest, ASuccessfulSignInStopsTheCountdownAndReadsTheAccount) {
    start();
    // The login below gets this same reply, with its 60, and must not start a wait from it.
    link.accountCallReply = [] {
        return readyFuture(AccountReply{.ok = true, .message = "", .retryAfter = 60});
    };
    Future<void> sent = model.sendCode("13800138000");
    loop.flush();
    ASSERT_EQ(model.codeWait(), 60);
    // Changed only after the start, so the account can appear only if the login reads it again.
    link.accountReply = [] { return readyFuture(std::optional(signedInView())); };
    Future<void> login = model.login("13800138000", "123456");
    loop.flush();
    EXPECT_EQ(model.codeWait(), 0);
    EXPECT_EQ(model.account(), signedInView());
    EXPECT_FALSE(model.accountBusy());
}

// ---- Window ----

TEST_F(MainWindowModelTest, ClosingAndQuittingGoToThePetWindow) {
    start();
    // Waits for the pet window's reply, whereas quit() sends its call and returns nothing to wait
    // for.
    Future<void> closing = model.closing();
    model.quit();
    loop.flush();
    EXPECT_EQ(outcome(closing), "ok");
    EXPECT_EQ(link.count("notifyClosing"), 1);
    EXPECT_EQ(link.count("quit"), 1);
}

TEST_F(MainWindowModelTest, RequireLoginShowsTheMineTab) {
    // Works on a model that was never started, as it only changes the tab.
    model.requireLogin();
    EXPECT_EQ(model.tab(), MainWindowModel::kMineTab);
}

}  // namespace
}  // namespace kibbo
