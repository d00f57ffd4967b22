/*
 * Connects the window channel to the pet window's services in both directions. After start(), an
 * incoming call goes to _answer, which picks a service by method name and returns its result as
 * Json; adoption, download and account calls turn their exceptions into reply values, while the
 * other branches let them fail the call. Outgoing changes all pass through _push, which turns a
 * failure or timeout into false. The two directions share the list of announced pets: pushReady
 * fills it and removes what was delivered, and the library window's take call empties it.
 */
#include "app/pet_window/pet_window_bridge.h"

#include "app/pet_window/adopt_error.h"
#include "core/async/timeout.h"
#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"
#include "services/pet_channel.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace kibbo {
namespace {

namespace pc = pet_channel;

constexpr const char* kFailed = "操作失败，请重试";
constexpr std::string_view kCustomLog = "kibbo.custom";
constexpr std::string_view kPaidLog = "kibbo.paid";

std::runtime_error noAccount() {
    return std::runtime_error("no account service");
}

// Throws rather than returning a default, so the place of the call decides the outcome: inside the
// try blocks of _adopt, _downloadCharacter and _account it becomes a failure reply, but in the
// voice branch of _answer it fails the whole call.
std::string requiredString(const Json& arguments, const char* key) {
    std::optional<std::string> value = readString(arguments, key);
    if (!value) {
        throw std::invalid_argument(std::string("\"") + key + "\" is missing or not a string");
    }
    return std::move(*value);
}

// Carries only the general text; the actual cause goes to the log in _account.
Json failedAccountReply() {
    return AccountReply{.ok = false, .message = kFailed, .retryAfter = std::nullopt}.toJson();
}

}  // namespace

Future<AccountReply> NoAccount::sendSms(std::string) {
    // The error travels inside the Future instead of being thrown by the call, so a caller meets
    // it when it awaits.
    return failedFuture<AccountReply>(std::make_exception_ptr(noAccount()));
}

Future<AccountReply> NoAccount::login(std::string, std::string) {
    return failedFuture<AccountReply>(std::make_exception_ptr(noAccount()));
}

Future<AccountReply> NoAccount::syncNow() {
    return failedFuture<AccountReply>(std::make_exception_ptr(noAccount()));
}

PetWindowBridge::PetWindowBridge(WindowChannelTransport& transport, AccountCalls& account,
                                 Services services)
    : _transport(transport), _accountCalls(account), _services(std::move(services)) {}

void PetWindowBridge::start() {
    // The handler keeps a bare pointer to this bridge, so the bridge must stay alive for as long
    // as the transport can call it.
    _transport.setHandler([this](std::string method, Json arguments) {
        return _answer(std::move(method), std::move(arguments));
    });
}

Json PetWindowBridge::_choices() const {
    Json map = Json::object();
    // No choices give an empty object, not null. Should an id occur twice, the later voice wins.
    for (const auto& [petId, voice] : _services.voiceChoices()) {
        map[petId] = voice;
    }
    return map;
}

// A failure here fails the library window's call; that end says what becomes of it.
Future<Json> PetWindowBridge::_answer(std::string method, Json arguments) {
    if (method == pc::kGetState) {
        co_return _services.state().toJson();
    }
    if (method == pc::kGetAccount) {
        co_return _accountCalls.view().toJson();
    }
    if (method == pc::kGetVoices) {
        co_return _choices();
    }
    if (method == pc::kChooseVoice) {
        std::string petId = requiredString(arguments, pc::kPetId);
        const Json* voice = member(arguments, pc::kVoice);
        // An absent voice and an explicit null both mean none, and a string is a choice. Anything
        // else, such as the number 5, is rejected here, before the service has changed anything.
        if (voice != nullptr && !voice->is_null() && !voice->is_string()) {
            throw std::invalid_argument("\"voice\" is neither a string nor null");
        }
        _services.chooseVoice(std::move(petId), voice != nullptr && voice->is_string()
                                                    ? std::optional(voice->get<std::string>())
                                                    : std::nullopt);
        // Read again after the change, so the caller gets the whole updated map and not just its
        // own entry.
        co_return _choices();
    }
    if (method == pc::kAdopt) {
        co_return co_await _adopt(std::move(arguments));
    }
    if (method == pc::kDownloadCharacter) {
        co_return co_await _downloadCharacter(std::move(arguments));
    }
    if (method == pc::kSendSms || method == pc::kLogin || method == pc::kLogout ||
        method == pc::kSyncNow) {
        co_return co_await _account(std::move(method), std::move(arguments));
    }
    if (method == pc::kTakeReady) {
        // Hands out the list and empties it in one step, so a second call gets only pets announced
        // since. A pushReady still waiting at this moment then finds nothing left to remove.
        co_return readyPetsToJson(std::exchange(_pending, {}));
    }
    if (method == pc::kRefreshCustom) {
        if (_services.runCustom) {
            // Not awaited: the reply goes out without waiting for the run, and a failure of the
            // run reaches only the log.
            unawaited(_services.runCustom(), kCustomLog, "refreshCustom failed: ");
        }
        co_return nullptr;
    }
    if (method == pc::kMainWindowClosing) {
        if (_services.libraryClosing) {
            // Awaited, unlike the custom run above, so the library window gets its reply only
            // after the close policy has finished.
            co_await _services.libraryClosing();
        }
        co_return nullptr;
    }
    if (method == pc::kQuit) {
        _services.quit();
        co_return nullptr;
    }
    co_return nullptr;  // a method this window does not know
}

Future<Json> PetWindowBridge::_adopt(Json arguments) {
    std::exception_ptr failure;
    try {
        co_await _services.adopt(requiredString(arguments, pc::kPetId));
        co_return Json{{pc::kOk, true}};
    } catch (const AdoptError& refused) {
        // A refusal keeps its own code and message. Every other exception, including a missing pet
        // id, is reported below under the prepare-failed code with its error text.
        co_return Json{
            {pc::kOk, false}, {pc::kCode, refused.code()}, {pc::kMessage, refused.message()}};
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string text = errorText(failure);
    logLine(pc::kLog, "adopt(?) failed: " + text);
    co_return Json{{pc::kOk, false}, {pc::kCode, AdoptError::kPrepareFailed}, {pc::kMessage, text}};
}

Future<Json> PetWindowBridge::_downloadCharacter(Json arguments) {
    try {
        std::string code = requiredString(arguments, pc::kCode);
        // The && checks for an empty function first, so without a catalog download the answer is
        // false and nothing is called.
        const bool ok =
            _services.downloadCharacter && co_await _services.downloadCharacter(std::move(code));
        co_return Json{{pc::kOk, ok}};
    } catch (...) {
        logLine(kPaidLog, "downloadCharacter failed: " + errorText(std::current_exception()));
    }
    co_return Json{{pc::kOk, false}};
}

Future<Json> PetWindowBridge::_account(std::string method, Json arguments) {
    // Logout and sync need no arguments, so null or a list is accepted as an empty object. For the
    // other two methods the required strings are then missing, which ends in the failure reply.
    if (!arguments.is_object()) {
        arguments = Json::object();
    }
    try {
        if (method == pc::kSendSms) {
            co_return (co_await _accountCalls.sendSms(requiredString(arguments, pc::kPhone)))
                .toJson();
        }
        if (method == pc::kLogin) {
            // Both strings are read before the call, so a missing code stops the login before it
            // begins.
            std::string phone = requiredString(arguments, pc::kPhone);
            std::string code = requiredString(arguments, pc::kCode);
            co_return (co_await _accountCalls.login(std::move(phone), std::move(code))).toJson();
        }
        if (method == pc::kLogout) {
            co_await _accountCalls.logout();
            co_return AccountReply{.ok = true, .message = "", .retryAfter = std::nullopt}.toJson();
        }
        // Reached for sync only because _answer lets just four methods in and three have returned
        // above. A method added to that condition needs its own branch before this line.
        co_return (co_await _accountCalls.syncNow()).toJson();
    } catch (...) {
        logLine(pc::kLog, method + " failed: " + errorText(std::current_exception()));
    }
    co_return failedAccountReply();
}

// False does not prove that the message never arrived: an answer that comes after the limit counts
// as a failure too. Only pushReady uses the result; the other pushes drop it.
Future<bool> PetWindowBridge::_push(const char* method, Json arguments) {
    try {
        co_await timeout(_transport.invoke(method, std::move(arguments)), pc::kPushLimit);
        co_return true;
    } catch (...) {
        co_return false;  // no library window, or it did not answer in time
    }
}

Future<void> PetWindowBridge::pushState(const LibraryState& state) {
    co_await _push(pc::kStateChanged, state.toJson());
}

Future<void> PetWindowBridge::pushAccount(const AccountView& view) {
    co_await _push(pc::kAccountChanged, view.toJson());
}

Future<void> PetWindowBridge::pushVoices(
    const std::vector<std::pair<std::string, std::string>>& choices) {
    Json map = Json::object();
    for (const auto& [petId, voice] : choices) {
        map[petId] = voice;
    }
    co_await _push(pc::kVoicesChanged, std::move(map));
}

Future<void> PetWindowBridge::pushCharacterProgress(std::string code, std::int64_t done,
                                                    std::int64_t total) {
    // Built apart from the await: GCC 12 miscompiles a braced Json inside one.
    Json arguments = {{pc::kCode, std::move(code)}, {pc::kDone, done}, {pc::kTotal, total}};
    co_await _push(pc::kCharacterProgress, std::move(arguments));
}

Future<void> PetWindowBridge::pushReady(std::vector<ReadyPet> pets) {
    for (ReadyPet& pet : pets) {
        // Removing the old entry before appending keeps one entry per id, with the latest last:
        // with A and B pending, a new A gives B, A. The removal must come before the move, which
        // takes the id out of the pet.
        std::erase_if(_pending, [&](const ReadyPet& p) { return p.petId == pet.petId; });
        _pending.push_back(std::move(pet));
    }
    // Announcements made while this push is out stay pending.
    const std::vector<ReadyPet> sent = _pending;
    // Sends the whole pending list, not just the new pets, so those left over from a failed push
    // get another try.
    if (!co_await _push(pc::kPetsReady, readyPetsToJson(sent))) {
        co_return;  // the library window takes them when it next starts
    }
    // Compares whole entries, not ids. If a pet was announced again with different content during
    // the push, its newer entry does not match the sent one and stays pending.
    std::erase_if(_pending, [&](const ReadyPet& p) {
        return std::find(sent.begin(), sent.end(), p) != sent.end();
    });
}

}  // namespace kibbo
