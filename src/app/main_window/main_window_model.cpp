/*
 * Holds the state behind the library window's screens and changes it through the pet window's
 * bridge, the catalog source and the request source. Pushes, replies and user actions all end the
 * same way: a field is replaced and the listeners are notified. Since coroutines interleave at
 * each wait, flags and a generation counter decide whether a late reply may still be applied. Pets
 * on disk are known only through the last scan, so code that learns of new packages rescans before
 * notifying. Start comes first, as it fills the initial state and subscribes to the pushes.
 */
#include "app/main_window/main_window_model.h"

#include "app/pet_window/adopt_error.h"
#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"
#include "services/pet_library.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.library";
constexpr std::string_view kCatalogLog = "kibbo.catalog";

std::string trimmed(std::string_view text) {
    // The cast is needed because std::isspace is undefined for negative char values, which UTF-8
    // bytes can be.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ^1[3-9]\d{9}$
bool isPhone(std::string_view text) {
    // The length test comes first, so both index reads are in range. The digit test supplies the
    // upper bound of '9' for the second character.
    return text.size() == 11 && allDigits(text) && text[0] == '1' && text[1] >= '3';
}

// ^\d{6}$
bool isCode(std::string_view text) {
    // The length test also rules out empty text, for which allDigits returns true.
    return text.size() == 6 && allDigits(text);
}

// The statuses that keep the request poll running; see _updateCustomPoll.
bool inProgress(CustomStatus status) {
    return status == CustomStatus::paid || status == CustomStatus::generating ||
           status == CustomStatus::review;
}

bool belongsTo(const PaidCharacter& character, Category category) {
    // A category tied to one species needs an exact match. One without a species takes the whole
    // group.
    if (std::optional<Species> species = speciesOf(category)) {
        return character.species == *species;
    }
    return groupOf(character.species) == groupOf(category);
}

}  // namespace

Future<std::vector<PaidCharacter>> NoCatalog::fetch() {
    return readyFuture(std::vector<PaidCharacter>{});
}

MainWindowModel::MainWindowModel(PetWindowLink& bridge, PetScan scan, CatalogSource& catalog,
                                 CustomRequestSource& requests, CustomDeps* customDeps)
    : _bridge(bridge),
      _scan(std::move(scan)),
      _catalogSource(catalog),
      _requests(requests),
      _customDeps(customDeps) {}

MainWindowModel::~MainWindowModel() = default;

// ---- Queries ----

std::vector<PlazaEntry> MainWindowModel::plazaPets() const {
    const std::vector<PetPtr> filtered = filterPets(_pets, _category);
    std::vector<PlazaEntry> entries;
    for (const PetPtr& pet : filtered) {
        if (pet->origin != PetOrigin::paid) {
            entries.emplace_back(InstalledEntry{pet});
        }
    }
    std::set<std::string> listedIds;
    for (const PaidCharacter& character : _catalog) {
        // Recorded before the category test, so the last loop sees every listed id and treats only
        // unlisted ones as having left the catalog.
        listedIds.insert(kPaidPetIdPrefix + character.code);
        if (!belongsTo(character, _category)) {
            continue;
        }
        PetPtr pet = installed(character.code);
        // A running download wins over a complete package, so a character being downloaded again
        // still appears as a remote card.
        if (_downloads.contains(character.code) || pet == nullptr) {
            entries.emplace_back(RemoteEntry{character});
        } else {
            entries.emplace_back(InstalledEntry{std::move(pet)});
        }
    }
    // Characters that left the catalog stay while their package is whole.
    for (const PetPtr& pet : filtered) {
        if (pet->origin != PetOrigin::paid || listedIds.contains(pet->id)) {
            continue;
        }
        std::optional<std::string> code = codeOf(*pet);
        // A paid pet without the id prefix has no code and so no download to check, but its
        // package must still be complete.
        if ((code && _downloads.contains(*code)) || !_completeIds.contains(pet->id)) {
            continue;
        }
        entries.emplace_back(InstalledEntry{pet});
    }
    return entries;
}

std::vector<PetPtr> MainWindowModel::minePets() const {
    return adoptedPets(_pets, _state);
}

PetPtr MainWindowModel::petById(const std::string& id) const {
    return PetLibrary::byId(_pets, id);
}

std::optional<std::string> MainWindowModel::codeOf(const Pet& pet) {
    const std::string_view prefix = kPaidPetIdPrefix;
    if (pet.origin != PetOrigin::paid || !pet.id.starts_with(prefix)) {
        return std::nullopt;
    }
    // With the prefix "paid-", the id "paid-a1" gives "a1".
    return pet.id.substr(prefix.size());
}

CatalogState MainWindowModel::catalogStateOf(const std::string& code) const {
    // Tested before the installed check, so downloading a character already on disk reports
    // downloading.
    if (_downloads.contains(code)) {
        return CatalogState::downloading;
    }
    return installed(code) != nullptr ? CatalogState::installed : CatalogState::available;
}

PetPtr MainWindowModel::installed(const std::string& code) const {
    const std::string id = kPaidPetIdPrefix + code;
    PetPtr pet = PetLibrary::byId(_pets, id);
    // Completeness comes from the last scan, not from the disk, so a new package counts only after
    // _rescan(). A pet that is present but incomplete gives null.
    return pet != nullptr && _completeIds.contains(id) ? pet : nullptr;
}

std::optional<std::string> MainWindowModel::cardFile(const std::string& code) const {
    return _catalogSource.cardFile(code);
}

// ---- Start ----

Future<void> MainWindowModel::start() {
    // The disk scan and the cached catalog come before the bridge starts, so pushes are applied to
    // a filled model.
    _rescan();
    if (std::optional<std::vector<PaidCharacter>> cached = _catalogSource.loadCached()) {
        _catalog = std::move(*cached);
    }
    _bridge.start();
    _subscriptions.push_back(_bridge.readyPets().listen(
        [this](const std::vector<ReadyPet>& pets) { _petsArrived(pets); }));
    _subscriptions.push_back(_bridge.characterProgress().listen(
        [this](const CharacterProgress& progress) { _progressed(progress); }));
    // Not awaited, so a slow service does not hold up the queries to the pet window below.
    unawaited(_fetchCatalog(), kCatalogLog, "catalog fetch failed: ");
    _subscriptions.push_back(_bridge.voices().listen([this](const VoiceMap& voices) {
        _voices = voices;
        notifyListeners();
    }));

    // A push that overtakes the first query wins over its reply.
    _subscriptions.push_back(_bridge.states().listen([this](const LibraryState& state) {
        _statePushed = true;
        _state = state;
        notifyListeners();
    }));
    try {
        LibraryState state = co_await _bridge.getState();
        if (!_statePushed) {
            _state = std::move(state);
            notifyListeners();
        }
    } catch (const BridgeTimeout&) {
        // The next push fills it.
    } catch (...) {
        // A reply that does not read must not stop the window either; the next push
        // fills the state.
        logLine(kLog,
                "the pet window's state did not read: " + errorText(std::current_exception()));
    }

    _subscriptions.push_back(_bridge.accounts().listen([this](const AccountView& view) {
        _accountPushed = true;
        _account = view;
        notifyListeners();
        unawaited(loadCustoms(), kLog, "loading the requests failed: ");
    }));
    // _accountPushed is tested after the reply has arrived, so a push received during the wait
    // keeps its newer account.
    if (std::optional<AccountView> view = co_await _bridge.getAccount(); view && !_accountPushed) {
        _account = *view;
    }

    co_await _loadVoices();
    // Goes through the same handler as the pushes, so a pet reported by both is announced once.
    _petsArrived(co_await _bridge.takeReady());
    notifyListeners();
}

void MainWindowModel::_rescan() {
    _pets = _scan();
    // Built together with _pets and replaced as a whole, so the ids describe the same scan.
    // Queries use this set instead of calling isComplete() again.
    std::set<std::string> complete;
    for (const PetPtr& pet : _pets) {
        if (pet->isComplete()) {
            complete.insert(pet->id);
        }
    }
    _completeIds = std::move(complete);
}

void MainWindowModel::_petsArrived(const std::vector<ReadyPet>& pets) {
    if (pets.empty()) {
        return;
    }
    std::optional<ReadyPet> lastNew;
    for (const ReadyPet& pet : pets) {
        // insert() reports true only for an id not seen before. If A was seen and A, B, C arrive,
        // the banner announces C. If none is new, the banner is left as it was, but the rescan
        // still happens.
        if (_seenReady.insert(pet.petId).second) {
            lastNew = pet;
        }
    }
    _rescan();  // the delivered packages are on disk now
    if (lastNew) {
        _readyPet = std::move(lastNew);
    }
    notifyListeners();
    unawaited(loadCustoms(), kLog, "loading the requests failed: ");
}

void MainWindowModel::_progressed(const CharacterProgress& progress) {
    // Progress counts only for downloads started in this window, and a total of zero or less is
    // dropped before the division.
    if (!_downloads.contains(progress.code) || progress.total <= 0) {
        return;
    }
    auto downloads = _downloads;
    // 3 of 4 gives 0.75; 5 of 4 is held at 1.0.
    downloads[progress.code] = std::clamp(
        static_cast<double>(progress.done) / static_cast<double>(progress.total), 0.0, 1.0);
    _downloads = std::move(downloads);
    notifyListeners();
}

Future<void> MainWindowModel::_loadVoices() {
    // No answer leaves the voices shown before.
    if (std::optional<VoiceMap> voices = co_await _bridge.getVoices()) {
        _voices = std::move(*voices);
        notifyListeners();
    }
}

// ---- Catalog ----

Future<void> MainWindowModel::_fetchCatalog() {
    // Noted before the request goes out, so setVisible() counts an attempt that is still running,
    // or that failed, as recent.
    _lastCatalogFetch = Loop::current().steadyNow();
    std::vector<PaidCharacter> fetched;
    try {
        fetched = co_await _catalogSource.fetch();
    } catch (...) {
        logLine(kCatalogLog, "catalog not fetched (" + errorText(std::current_exception()) +
                                 "); keeping the cache");
        co_return;
    }
    // Copied, not moved, because the save and the card loop below still read `fetched`.
    _catalog = fetched;
    notifyListeners();
    try {
        // The new catalog is already on screen, so a failed write is only logged and the cards are
        // still loaded.
        _catalogSource.save(fetched);
    } catch (...) {
        logLine(kCatalogLog, "catalog not saved (" + errorText(std::current_exception()) + ")");
    }
    // One card after another; each that appears is shown at once.
    for (const PaidCharacter& character : fetched) {
        // Checked before and after caching, so listeners hear only of a picture that was not there
        // before.
        const bool had = _catalogSource.cardFile(character.code).has_value();
        co_await _catalogSource.cacheCard(character);
        if (!had && _catalogSource.cardFile(character.code).has_value()) {
            notifyListeners();
        }
    }
}

// ---- Navigation ----

void MainWindowModel::setTab(int index) {
    _tab = index;
    // The poll depends on the selected tab, so it is reconsidered after each change of tab.
    _updateCustomPoll();
    notifyListeners();
    // Entering the mine tab loads the list at once instead of waiting for the first poll tick.
    if (index == kMineTab) {
        unawaited(loadCustoms(), kLog, "loading the requests failed: ");
    }
}

void MainWindowModel::setGroup(Group group) {
    if (group == groupOf(_category)) {
        return;
    }
    // A new group starts at the first of its categories.
    _category = categoriesOf(group).front();
    notifyListeners();
}

void MainWindowModel::setCategory(Category category) {
    _category = category;
    notifyListeners();
}

void MainWindowModel::requireLogin() {
    // Sets the tab directly, so unlike setTab() it does not load the requests.
    _tab = kMineTab;
    _updateCustomPoll();
    notifyListeners();
}

// ---- Pets ----

Future<void> MainWindowModel::adopt(std::string petId) {
    try {
        co_await _bridge.adopt(std::move(petId));
    } catch (const AdoptError& error) {
        // Only these two failures become messages; other exceptions pass to the caller.
        _say(error.code() == AdoptError::kMissingAssets ? kMissingAssets : kSwitchFailed);
    } catch (const BridgeTimeout&) {
        _say(kSwitchFailed);
    }
}

Future<void> MainWindowModel::adoptReady() {
    if (!_readyPet) {
        co_return;
    }
    // Copied out first, because the reset destroys the ReadyPet that holds the id.
    std::string id = _readyPet->petId;
    _readyPet.reset();
    notifyListeners();
    co_await adopt(std::move(id));
}

void MainWindowModel::dismissReady() {
    _readyPet.reset();
    notifyListeners();
}

Future<void> MainWindowModel::download(std::string code) {
    if (_downloads.contains(code)) {
        co_return;
    }
    auto started = _downloads;
    // This entry blocks a second download of the same code and lets _progressed() accept its
    // reports.
    started[code] = 0.0;
    _downloads = std::move(started);
    notifyListeners();

    const bool ok = co_await _bridge.downloadCharacter(code);

    // Copied again after the wait, since progress and other downloads may have changed the map
    // meanwhile. Writing back the copy from before the wait would undo those changes.
    auto ended = _downloads;
    ended.erase(code);
    _downloads = std::move(ended);
    if (ok) {
        // The scan makes the new package visible to installed(); without it the card would return
        // to available.
        _rescan();
        notifyListeners();
    } else {
        _say(kDownloadFailed);
    }
}

Future<void> MainWindowModel::chooseVoice(PetPtr pet, std::optional<std::string> voice) {
    auto shown = _voices;
    // No voice is stored as the "off" value, so the map holds an explicit mute.
    shown[pet->id] = voice.value_or(kVoiceOff);
    _voices = std::move(shown);
    notifyListeners();

    std::optional<VoiceMap> confirmed = co_await _bridge.chooseVoice(pet->id, std::move(voice));
    if (!confirmed) {
        _say(kVoiceFailed);
        unawaited(_loadVoices(), kLog, "reloading the voices failed: ");  // the pet window's truth
        co_return;
    }
    // The pet window's full map replaces the provisional choice shown above.
    _voices = std::move(*confirmed);
    notifyListeners();
}

// ---- Requests ----

Future<void> MainWindowModel::loadCustoms() {
    // Each load takes a new number. If load 5 is waiting when load 6 starts, the reply to 5 finds
    // the counter at 6 and is dropped, so an old list cannot overwrite a newer one.
    const std::int64_t generation = ++_customsGeneration;
    // While an expired sign-in is being ended, the model counts as signed out here and sends no
    // further list request.
    if (!signedIn() || _expiring) {
        _customs = {};
    } else {
        try {
            std::vector<CustomRequestInfo> listed = co_await _requests.list();
            if (generation != _customsGeneration || !signedIn()) {
                co_return;  // a newer load or a sign-out owns the list
            }
            std::vector<CustomRequestInfo> shown;
            bool fetchDeliveries = false;
            for (CustomRequestInfo& request : listed) {
                // Read before the request is moved into `shown` below, which would leave its
                // contents unspecified.
                fetchDeliveries = fetchDeliveries || _deliveredButMissing(request);
                if (request.status != CustomStatus::draft &&
                    request.status != CustomStatus::pendingPayment) {
                    shown.push_back(std::move(request));
                }
            }
            _customs = std::move(shown);
            // Asked once per load, however many delivered pets are missing from disk.
            if (fetchDeliveries) {
                _bridge.refreshCustom();
            }
        } catch (const CustomFailure&) {
            // An outdated load leaves without touching the poll or notifying, as the newer one
            // will do both.
            if (generation != _customsGeneration) {
                co_return;
            }
            // The list shown before stays.
        }
    }
    // The new list may have gained or lost its last request in progress, which decides whether
    // polling goes on.
    _updateCustomPoll();
    notifyListeners();
}

bool MainWindowModel::_deliveredButMissing(const CustomRequestInfo& request) const {
    // A delivered request without a pet id cannot be matched to a package and does not count as
    // missing.
    return request.status == CustomStatus::delivered && request.petId &&
           !_completeIds.contains(*request.petId);
}

void MainWindowModel::_updateCustomPoll() {
    // Polling needs all four: a visible window, the mine tab, a signed-in account and at least one
    // request in progress. Code that changes any of these has to call this method afterwards.
    const bool wanted =
        _visible && _tab == kMineTab && signedIn() &&
        std::any_of(_customs.begin(), _customs.end(),
                    [](const CustomRequestInfo& r) { return inProgress(r.status); });
    if (!wanted) {
        _customPoll.cancel();
    } else if (!_customPoll.isActive()) {
        // A timer already running is left alone. loadCustoms() ends by calling this method, so
        // restarting it there would push the next tick back after each load.
        _customPoll = Timer::periodic(kCustomPollPeriod, [this] {
            unawaited(loadCustoms(), kLog, "loading the requests failed: ");
        });
    }
}

// ---- Account ----

// An account call is bracketed by these two: while it runs the account buttons are
// disabled and no other account call starts.
void MainWindowModel::_accountCallStarts() {
    _accountBusy = true;
    _accountError.reset();
    notifyListeners();
}

// Does not notify; the callers do so once their own changes are in place, so the screens see the
// result in one step.
void MainWindowModel::_accountCallEnded(const AccountReply& reply) {
    _accountBusy = false;
    if (reply.ok) {
        _accountError.reset();
    } else {
        _accountError = reply.message;
    }
}

Future<void> MainWindowModel::syncNow() {
    if (_accountBusy) {
        co_return;
    }
    _accountCallStarts();
    AccountReply reply = co_await _bridge.syncNow();
    _accountCallEnded(reply);
    if (reply.ok) {
        _say(kSynced);
    }
    notifyListeners();
}

Future<void> MainWindowModel::logout() {
    if (_accountBusy) {
        co_return;
    }
    _accountCallStarts();
    _accountCallEnded(co_await _bridge.logout());
    // Signed out here whatever the pet window answered.
    _account = AccountView{};
    _accountError.reset();
    // Makes a list request still under way outdated, so its reply cannot bring back the signed-out
    // user's requests.
    ++_customsGeneration;
    _customs = {};
    _updateCustomPoll();
    notifyListeners();
}

void MainWindowModel::loginExpired() {
    // Several service calls may be refused at once; the first starts the sign-out and the others
    // return here.
    if (_expiring || !signedIn()) {
        return;
    }
    _expiring = true;
    // The tab and the close signal are set before _say(), whose notification then shows them
    // together with the message.
    _tab = kMineTab;
    _closeFlow = true;
    _say(kLoginExpired);
    unawaited(_expire(), kLog, "signing out failed: ");
}

Future<void> MainWindowModel::_expire() {
    try {
        co_await logout();
    } catch (...) {
        // Cleared on failure too, or later expiries would be ignored and loadCustoms() would keep
        // returning an empty list. The rethrow passes the error on to unawaited().
        _expiring = false;
        throw;
    }
    _expiring = false;
}

Future<void> MainWindowModel::sendCode(std::string phone) {
    phone = trimmed(phone);
    // A code cannot be requested while the countdown from an earlier reply is above zero.
    if (_accountBusy || _codeWait >= 1) {
        co_return;
    }
    if (!isPhone(phone)) {
        _accountFailed(kBadPhone);
        co_return;
    }
    _accountCallStarts();
    AccountReply reply = co_await _bridge.sendSms(phone);
    _accountCallEnded(reply);
    // A refused request may still impose a wait.
    if (reply.retryAfter && *reply.retryAfter > 0) {
        // Taken from the reply whether or not it succeeded: a retryAfter of 60 blocks new requests
        // for 60 ticks.
        _startCodeWait(*reply.retryAfter);
    }
    notifyListeners();
}

Future<void> MainWindowModel::login(std::string phone, std::string code) {
    phone = trimmed(phone);
    code = trimmed(code);
    if (_accountBusy) {
        co_return;
    }
    if (!isPhone(phone)) {
        _accountFailed(kBadPhone);
        co_return;
    }
    if (!isCode(code)) {
        _accountFailed(kBadCode);
        co_return;
    }
    _accountCallStarts();
    AccountReply reply = co_await _bridge.login(phone, code);
    _accountCallEnded(reply);
    if (reply.ok) {
        // The countdown only limits requests for codes, so it is dropped once the sign-in has
        // succeeded.
        _stopCodeWait();
        // The reply to login() is not used as the account, so the view is queried separately; no
        // answer leaves the current one.
        if (std::optional<AccountView> view = co_await _bridge.getAccount()) {
            _account = *view;
        }
    }
    notifyListeners();
}

void MainWindowModel::clearAccountError() {
    // Notifies only if there was an error to remove.
    if (_accountError) {
        _accountError.reset();
        notifyListeners();
    }
}

void MainWindowModel::_accountFailed(std::string text) {
    _accountError = std::move(text);
    notifyListeners();
}

void MainWindowModel::_startCodeWait(std::int64_t seconds) {
    // The old timer is stopped first; otherwise two timers would count the same field down.
    _codeTimer.cancel();
    // Capped at one day, which also keeps the value within int: 100000 becomes 86400.
    _codeWait = static_cast<int>(std::min<std::int64_t>(seconds, 24 * 3600));
    _codeTimer = Timer::periodic(kCodeTick, [this] {
        // A wait of 3 shows 2, then 1, and on the third tick reaches 0 and cancels the timer.
        --_codeWait;
        if (_codeWait <= 0) {
            _stopCodeWait();
        }
        notifyListeners();
    });
}

void MainWindowModel::_stopCodeWait() {
    _codeTimer.cancel();
    _codeWait = 0;
}

// ---- Window ----

void MainWindowModel::setVisible(bool visible) {
    if (_visible == visible) {
        return;
    }
    _visible = visible;
    // Runs in both directions: hiding stops the poll, showing may start it again.
    _updateCustomPoll();
    if (!visible) {
        return;
    }
    unawaited(_loadVoices(), kLog, "reloading the voices failed: ");
    // Fetches if none was ever tried or the last attempt is old enough: 59 seconds after it
    // nothing is sent, at 60 a new fetch starts.
    if (!_lastCatalogFetch ||
        Loop::current().steadyNow() - *_lastCatalogFetch >= kCatalogFreshFor) {
        unawaited(_fetchCatalog(), kCatalogLog, "catalog fetch failed: ");
    }
}

Future<void> MainWindowModel::closing() {
    co_await _bridge.notifyClosing();
}

void MainWindowModel::quit() {
    _bridge.quit();
}

// ---- One-shot signals ----

void MainWindowModel::_say(std::string text) {
    _message = std::move(text);
    notifyListeners();
}

std::optional<std::string> MainWindowModel::takeMessage() {
    // Clears without notifying, so a view can take the message while handling a notification and
    // not set off another.
    return std::exchange(_message, std::nullopt);
}

bool MainWindowModel::takeCloseFlow() {
    return std::exchange(_closeFlow, false);
}

}  // namespace kibbo
