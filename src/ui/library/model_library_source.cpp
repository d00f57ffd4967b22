#include "ui/library/model_library_source.h"

#include "core/async/unawaited.h"
#include "ui/library/request_status.h"

#include <QFileInfo>
#include <QUrl>

#include <chrono>

namespace kibbo::ui {
namespace {

constexpr const char* kLogArea = "kibbo.library";
constexpr const char* kPetsMascot = "builtin-ragdoll";
constexpr const char* kPeopleMascot = "builtin-vemira";

// A request's cover when it is a picture on this machine; the paw otherwise.
QString localCover(const std::optional<std::string>& address) {
    if (!address) {
        return {};
    }
    const QString text = QString::fromStdString(*address);
    const QUrl url(text);
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    return text.startsWith('/') ? text : QString();
}

CardCatalogState cardStateOf(CatalogState state) {
    switch (state) {
        case CatalogState::available:
            return CardCatalogState::available;
        case CatalogState::downloading:
            return CardCatalogState::downloading;
        case CatalogState::installed:
            break;
    }
    return CardCatalogState::installed;
}

}  // namespace

ModelLibrarySource::ModelLibrarySource(MainWindowModel& model) : _model(model) {
    MainWindowModel* m = &_model;
    _actions.setTab = [m](int tab) { m->setTab(tab); };
    _actions.setGroup = [m](Group group) { m->setGroup(group); };
    _actions.setCategory = [m](Category category) { m->setCategory(category); };
    _actions.card.adopt = [m](const std::string& id) {
        unawaited(m->adopt(id), kLogArea, "adopting failed: ");
    };
    _actions.card.download = [m](const PetPtr& pet) {
        if (const auto code = MainWindowModel::codeOf(*pet)) {
            unawaited(m->download(*code), kLogArea, "downloading failed: ");
        }
    };
    _actions.card.chooseVoice = [m](const PetPtr& pet, std::optional<std::string> voice) {
        unawaited(m->chooseVoice(pet, std::move(voice)), kLogArea, "choosing a voice failed: ");
    };
    _actions.adoptReady = [m] { unawaited(m->adoptReady(), kLogArea, "adopting failed: "); };
    _actions.dismissReady = [m] { m->dismissReady(); };
    _actions.requireLogin = [m] { m->requireLogin(); };
    _actions.loadCustoms = [m] {
        unawaited(m->loadCustoms(), kLogArea, "loading the requests failed: ");
    };
    _actions.syncNow = [m] { unawaited(m->syncNow(), kLogArea, "syncing failed: "); };
    _actions.logout = [m] { unawaited(m->logout(), kLogArea, "signing out failed: "); };
    _actions.quit = [m] { m->quit(); };
    _actions.login = [m](const QString& phone, const QString& code) {
        unawaited(m->login(phone.toStdString(), code.toStdString()), kLogArea,
                  "signing in failed: ");
    };
    _actions.sendCode = [m](const QString& phone) {
        unawaited(m->sendCode(phone.toStdString()), kLogArea, "sending a code failed: ");
    };
    _actions.clearAccountError = [m] { m->clearAccountError(); };
}

Subscription ModelLibrarySource::listen(std::function<void()> listener) {
    return _model.addListener(std::move(listener));
}

bool ModelLibrarySource::_complete(const PetPtr& pet) const {
    auto found = _completeness.find(pet.get());
    if (found != _completeness.end() && !found->second.first.expired()) {
        return found->second.second;
    }
    // Forget records that are gone before their addresses come back.
    std::erase_if(_completeness, [](const auto& entry) { return entry.second.first.expired(); });
    const bool complete = pet->isComplete();
    _completeness[pet.get()] = {pet, complete};
    return complete;
}

std::optional<std::string> ModelLibrarySource::_voiceOf(const Pet& pet) const {
    const auto chosen = _model.voices().find(pet.id);
    if (chosen == _model.voices().end()) {
        return std::nullopt;
    }
    for (const PetVoice& voice : pet.voices) {
        if (voice.id == chosen->second) {
            return voice.id;
        }
    }
    return std::nullopt;
}

PetCardInput ModelLibrarySource::cardOf(const PetPtr& pet) const {
    PetCardInput input;
    input.pet = pet;
    input.status = cardStatusFor(_complete(pet), pet->id, _model.state());
    if (const auto code = MainWindowModel::codeOf(*pet)) {
        input.catalog = cardStateOf(_model.catalogStateOf(*code));
        if (const auto progress = _model.downloads().find(*code);
            progress != _model.downloads().end()) {
            input.progress = progress->second;
        }
    }
    input.voiceId = _voiceOf(*pet);
    return input;
}

PetCardInput ModelLibrarySource::cardOf(const PaidCharacter& character) const {
    auto pet = std::make_shared<Pet>();
    pet->id = kPaidPetIdPrefix + character.code;
    pet->name = character.name;
    pet->species = character.species;
    pet->origin = PetOrigin::paid;
    pet->blurb = character.blurb;
    pet->tags.assign(character.tags.begin(),
                     character.tags.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min<std::size_t>(3, character.tags.size())));
    if (const auto card = _model.cardFile(character.code)) {
        const QFileInfo file(QString::fromStdString(*card));
        pet->dir = file.path().toStdString();
        pet->card = file.fileName().toStdString();
    }
    PetCardInput input;
    input.pet = pet;
    input.status = cardStatusFor(false, pet->id, _model.state());
    input.catalog = cardStateOf(_model.catalogStateOf(character.code));
    if (const auto progress = _model.downloads().find(character.code);
        progress != _model.downloads().end()) {
        input.progress = progress->second;
    }
    return input;
}

LibraryScreen ModelLibrarySource::screen() const {
    LibraryScreen s;
    s.tab = _model.tab();
    s.category = _model.category();
    for (const PlazaEntry& entry : _model.plazaPets()) {
        if (const auto* installed = std::get_if<InstalledEntry>(&entry)) {
            s.plaza.push_back(cardOf(installed->pet));
        } else {
            s.plaza.push_back(cardOf(std::get<RemoteEntry>(entry).character));
        }
    }
    for (const PetPtr& pet : _model.minePets()) {
        s.mine.push_back(cardOf(pet));
    }
    if (const auto& ready = _model.readyPet()) {
        s.readyPetName = ready->name;
    }
    const AccountView& account = _model.account();
    s.account.phoneMasked = account.phoneMasked;
    s.account.syncing = account.syncing;
    if (account.lastSyncAt) {
        s.account.lastSyncAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     account.lastSyncAt->time_since_epoch())
                                     .count();
    }
    s.accountBusy = _model.accountBusy();
    s.accountError = _model.accountError();
    s.codeWait = _model.codeWait();
    for (const CustomRequestInfo& request : _model.customs()) {
        RequestRow row;
        row.name = QString::fromStdString(request.name);
        const std::string_view species = speciesLabel(request.species);
        row.subtitle = QString::fromUtf8(species.data(), static_cast<qsizetype>(species.size()));
        if (request.planName) {
            row.subtitle += QString::fromUtf8(" · ") + QString::fromStdString(*request.planName);
        }
        row.status = QString::fromStdString(requestStatusText(request));
        row.failed = request.status == CustomStatus::failed;
        row.coverPath = localCover(request.coverUrl);
        s.customs.push_back(std::move(row));
    }
    // The mascot: the cover of the pets' one, the people's one in a circle when it has
    // a card picture.
    const bool pets = s.group() == Group::pets;
    if (const PetPtr mascot = _model.petById(pets ? kPetsMascot : kPeopleMascot)) {
        const auto card = mascot->cardFile();
        s.mascotRound = !pets && card.has_value();
        s.mascotPath = QString::fromStdString(s.mascotRound ? *card : mascot->coverFile());
    }
    return s;
}

}  // namespace kibbo::ui
