#pragma once

// The library window's model: everything its screens show, and every action they
// take. Screens read it after each notification and rebuild; lists and maps they read
// are replaced by fresh copies, never changed in place.

#include "app/main_window/custom_flow/custom_deps.h"
#include "app/main_window/pet_window_link.h"
#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/observable.h"
#include "core/subscription.h"
#include "domain/account_view.h"
#include "domain/custom_order.h"
#include "domain/library_state.h"
#include "domain/paid_character.h"
#include "domain/pet.h"
#include "domain/ready_pet.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kibbo {

// The service's catalog of ready-made characters and its copy on disk.
class CatalogSource {
  public:
    virtual ~CatalogSource() = default;
    // The catalog kept from the last fetch, or none when nothing is kept. Never fails.
    virtual std::optional<std::vector<PaidCharacter>> loadCached() = 0;
    // The service's catalog in its order; fails when the service cannot be reached
    // or refuses.
    virtual Future<std::vector<PaidCharacter>> fetch() = 0;
    // Keeps `catalog` for the next start; throws when it cannot be written.
    virtual void save(const std::vector<PaidCharacter>& catalog) = 0;
    // The card picture file of `code` when it is on disk, else none.
    virtual std::optional<std::string> cardFile(const std::string& code) const = 0;
    // Makes sure the character's card picture is on disk. Never fails: a failure
    // leaves the card without a picture.
    virtual Future<void> cacheCard(const PaidCharacter& character) = 0;
};

// The user's custom requests, as the service lists them (issued with the stored
// sign-in token).
class CustomRequestSource {
  public:
    virtual ~CustomRequestSource() = default;
    // In service order; fails with CustomFailure.
    virtual Future<std::vector<CustomRequestInfo>> list() = 0;
};

// Stand-ins while the window has no service: nothing cached, an empty catalog,
// nothing listed.
class NoCatalog : public CatalogSource {
  public:
    std::optional<std::vector<PaidCharacter>> loadCached() override { return std::nullopt; }
    Future<std::vector<PaidCharacter>> fetch() override;
    void save(const std::vector<PaidCharacter>&) override {}
    std::optional<std::string> cardFile(const std::string&) const override { return std::nullopt; }
    Future<void> cacheCard(const PaidCharacter&) override { return readyFuture(); }
};

class NoCustomRequests : public CustomRequestSource {
  public:
    Future<std::vector<CustomRequestInfo>> list() override {
        return readyFuture(std::vector<CustomRequestInfo>{});
    }
};

// The library window's own scan of the pet folders (PetLibrary::scan).
using PetScan = std::function<std::vector<PetPtr>()>;

// One card of the discover grid: an installed pet, or a catalog character that is not
// installed (or whose download is running).
struct InstalledEntry {
    PetPtr pet;
    friend bool operator==(const InstalledEntry&, const InstalledEntry&) = default;
};
struct RemoteEntry {
    PaidCharacter character;
    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};
using PlazaEntry = std::variant<InstalledEntry, RemoteEntry>;

// A catalog character as its card shows it.
enum class CatalogState { available, downloading, installed };

class MainWindowModel : public Observable {
  public:
    // The tabs of the window.
    static constexpr int kDiscoverTab = 0;
    static constexpr int kMineTab = 1;

    static constexpr Duration kCustomPollPeriod = std::chrono::seconds(30);
    static constexpr Duration kCodeTick = std::chrono::seconds(1);
    // A window shown again within this time of the last catalog fetch does not fetch.
    static constexpr Duration kCatalogFreshFor = std::chrono::seconds(60);

    // Messages of the message bar and of the account card.
    static constexpr const char* kDownloadFailed = "下载失败，请重试";
    static constexpr const char* kMissingAssets = "素材缺失";
    static constexpr const char* kSwitchFailed = "切换失败，请重试";
    static constexpr const char* kVoiceFailed = "设置失败，请重试";
    static constexpr const char* kSynced = "同步完成";
    static constexpr const char* kLoginExpired = "登录已过期，请重新登录";
    static constexpr const char* kBadPhone = "请输入正确的手机号";
    static constexpr const char* kBadCode = "请输入6位验证码";

    // Everything given must outlive the model. Nothing is called before start().
    // `customDeps` (none: the window offers no custom orders) is handed to the
    // custom-order pages.
    MainWindowModel(PetWindowLink& bridge, PetScan scan, CatalogSource& catalog,
                    CustomRequestSource& requests, CustomDeps* customDeps = nullptr);
    ~MainWindowModel() override;

    // ---- State (read by the screens after each notification) ----

    // The pets found on disk, built-in first.
    const std::vector<PetPtr>& pets() const { return _pets; }
    // The catalog in service order (cached until a fetch succeeds).
    const std::vector<PaidCharacter>& catalog() const { return _catalog; }
    // Catalog downloads started in this window: code -> progress 0..1.
    const std::map<std::string, double>& downloads() const { return _downloads; }
    // As the pet window last reported them; "off" = muted.
    const VoiceMap& voices() const { return _voices; }
    // The delivered custom pet the ready banner announces, if any.
    const std::optional<ReadyPet>& readyPet() const { return _readyPet; }
    // The pet window's state as last received.
    const LibraryState& state() const { return _state; }
    Category category() const { return _category; }
    Group group() const { return groupOf(_category); }
    int tab() const { return _tab; }
    // The requests shown under mine (never drafts or unpaid ones).
    const std::vector<CustomRequestInfo>& customs() const { return _customs; }
    const AccountView& account() const { return _account; }
    bool signedIn() const { return _account.phoneMasked.has_value(); }
    // An account call over the channel is running: the account buttons are disabled.
    bool accountBusy() const { return _accountBusy; }
    // The last failed account call's or check's message, shown by the account card and
    // the sign-in page.
    const std::optional<std::string>& accountError() const { return _accountError; }
    // Whole seconds until a new code may be requested; 0 = now.
    int codeWait() const { return _codeWait; }
    bool visible() const { return _visible; }
    CustomDeps* customDeps() const { return _customDeps; }

    // ---- Queries ----

    // The discover grid of the selected category: installed pets that are not from
    // the catalog, then the catalog's characters (remote unless complete and not
    // downloading), then installed catalog pets that left the catalog.
    std::vector<PlazaEntry> plazaPets() const;
    // The adopted pets in adoption order.
    std::vector<PetPtr> minePets() const;
    PetPtr petById(const std::string& id) const;
    // The catalog code of a pet of origin paid whose id starts with "paid-"; else none.
    static std::optional<std::string> codeOf(const Pet& pet);
    CatalogState catalogStateOf(const std::string& code) const;
    // The complete installed pet "paid-" + code, or null.
    PetPtr installed(const std::string& code) const;
    // The card picture of a catalog code when it is on disk.
    std::optional<std::string> cardFile(const std::string& code) const;

    // ---- Actions ----

    // Scans, reads the cached catalog, starts the bridge and reads the pet window's
    // state, account, voices and missed ready pets. Once. A pet window that does not
    // answer, or answers what does not read, leaves the defaults for its pushes to fill.
    Future<void> start();
    void setTab(int index);
    // Choosing the group already selected keeps the category.
    void setGroup(Group group);
    void setCategory(Category category);
    // Refusals and time-outs become a message; success arrives as a state push.
    Future<void> adopt(std::string petId);
    // One download per code; a failure becomes a message.
    Future<void> download(std::string code);
    // Shown at once; a failure says so and reloads the pet window's choices. None mutes.
    Future<void> chooseVoice(PetPtr pet, std::optional<std::string> voice);
    Future<void> loadCustoms();
    Future<void> syncNow();
    Future<void> logout();
    // A service call found the sign-in expired: sign out once and go to the mine tab.
    void loginExpired();
    // Shows the mine tab, which holds the sign-in entry.
    void requireLogin();
    // Shown or hidden by the window's events.
    void setVisible(bool visible);
    // The window is being closed (hidden); the pet window may quit the application.
    Future<void> closing();
    // Quits the whole application.
    void quit();
    Future<void> adoptReady();
    void dismissReady();

    // Sign-in. Both check their inputs (trimmed) before anything is sent; while an
    // account call runs they do nothing.
    Future<void> sendCode(std::string phone);
    Future<void> login(std::string phone, std::string code);
    void clearAccountError();

    // One-shot signals for the root view: each is returned once, then cleared.
    // The text for the message bar, or none. A later message replaces an unread one.
    std::optional<std::string> takeMessage();
    // True once after a request to close every pushed page.
    bool takeCloseFlow();

  private:
    void _rescan();
    void _petsArrived(const std::vector<ReadyPet>& pets);
    void _progressed(const CharacterProgress& progress);
    Future<void> _fetchCatalog();
    Future<void> _loadVoices();
    void _updateCustomPoll();
    bool _deliveredButMissing(const CustomRequestInfo& request) const;
    void _say(std::string text);
    void _accountCallStarts();
    void _accountCallEnded(const AccountReply& reply);
    void _accountFailed(std::string text);
    void _startCodeWait(std::int64_t seconds);
    void _stopCodeWait();
    Future<void> _expire();

    PetWindowLink& _bridge;
    PetScan _scan;
    CatalogSource& _catalogSource;
    CustomRequestSource& _requests;
    CustomDeps* _customDeps;

    std::vector<PetPtr> _pets;
    std::set<std::string> _completeIds;  // of _pets, read from disk once per scan
    std::vector<PaidCharacter> _catalog;
    std::map<std::string, double> _downloads;
    VoiceMap _voices;
    std::optional<ReadyPet> _readyPet;
    std::set<std::string> _seenReady;
    LibraryState _state;
    Category _category = Category::allPets;
    int _tab = kDiscoverTab;
    std::optional<std::string> _message;
    bool _closeFlow = false;
    bool _expiring = false;
    std::vector<CustomRequestInfo> _customs;
    std::int64_t _customsGeneration = 0;
    AccountView _account;
    bool _accountBusy = false;
    std::optional<std::string> _accountError;
    int _codeWait = 0;
    Timer _codeTimer;
    bool _visible = true;
    std::optional<SteadyTime> _lastCatalogFetch;
    Timer _customPoll;
    bool _statePushed = false;
    bool _accountPushed = false;
    std::vector<Subscription> _subscriptions;
};

}  // namespace kibbo
