/*
 * Carries calls and pushes between the library window and the pet window over one channel.
 * Outgoing methods mostly go through _call(), which adds a time limit, and then turn the JSON
 * reply into a typed result or a fallback value. Incoming pushes reach _answer(), which parses
 * them and feeds the matching stream. adopt() needs both directions: it sends a call and also
 * watches the state stream for the acknowledgement. start() has to run before pushes can arrive,
 * and so before adopt() can see its acknowledgement.
 */
#include "app/main_window/main_window_bridge.h"

#include "app/pet_window/adopt_error.h"
#include "core/async/timeout.h"
#include "core/error_text.h"
#include "core/log.h"
#include "services/pet_channel.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace kibbo {
namespace {

namespace pc = pet_channel;

constexpr const char* kTimedOut = "操作超时，请重试";
constexpr const char* kFailed = "操作失败，请重试";

// Lets a call run on; its outcome, failure included, is of no interest.
void ignoreOutcome(const Future<Json>& call) {
    // The empty callback takes the result, error included, and nothing is done with it.
    call.whenComplete([](Future<Json>) {});
}

// All three fields are needed; a push lacking one, or holding it in another type, gives none and
// is dropped by _answer().
std::optional<CharacterProgress> progressFrom(const Json& value) {
    std::optional<std::string> code = readString(value, pc::kCode);
    std::optional<std::int64_t> done = readInt(value, pc::kDone);
    std::optional<std::int64_t> total = readInt(value, pc::kTotal);
    if (!code || !done || !total) {
        return std::nullopt;
    }
    return CharacterProgress{*code, *done, *total};
}

// The first of: the acknowledgement (none), or a refusal that came before it (the
// reply). Fails as the acknowledgement's wait does.
Future<std::optional<Json>> ackOrEarlyRefusal(Future<LibraryState> ack, Future<Json> reply) {
    // Both callbacks hold a copy of this promise, so it lives on after this function returns,
    // until the later of the two has run.
    Promise<std::optional<Json>> first;
    ack.whenComplete([first](Future<LibraryState> done) {
        if (done.hasError()) {
            first.fail(done.error());
        } else {
            first.complete(std::optional<Json>());
        }
    });
    reply.whenComplete([first](Future<Json> done) {
        // A failed call is reported later, after the acknowledgement's wait.
        if (!done.hasError() && readBool(done.value(), pc::kOk) != true) {
            first.complete(std::optional<Json>(done.value()));
        }
    });
    return first.future();
}

// A missing code or message becomes an empty string, so a refusal can be thrown however little the
// reply says.
AdoptError refusalIn(const Json& reply) {
    return AdoptError(readString(reply, pc::kCode).value_or(""),
                      readString(reply, pc::kMessage).value_or(""));
}

}  // namespace

VoiceMap voiceMapFromJson(const Json& value) {
    VoiceMap voices;
    if (!value.is_object()) {
        return voices;
    }
    for (const auto& [petId, voice] : value.items()) {
        // Other entries are skipped without spoiling the rest: {"a": "x", "b": 3} gives only a.
        if (voice.is_string()) {
            voices[petId] = voice.get<std::string>();
        }
    }
    return voices;
}

MainWindowBridge::MainWindowBridge(WindowChannelTransport& transport, BridgeLimits limits)
    : _transport(transport), _limits(limits) {}

void MainWindowBridge::start() {
    _transport.setHandler(
        [this](std::string method, Json arguments) { return _answer(method, arguments); });
}

// Methods not listed here are ignored and answered with null like the others, so a push unknown to
// this side does no harm.
Future<Json> MainWindowBridge::_answer(const std::string& method, const Json& arguments) {
    if (method == pc::kStateChanged) {
        if (std::optional<LibraryState> state = LibraryState::fromJson(arguments)) {
            _states.add(*state);
        }
    } else if (method == pc::kAccountChanged) {
        if (std::optional<AccountView> view = AccountView::fromJson(arguments)) {
            _accounts.add(*view);
        }
    } else if (method == pc::kVoicesChanged) {
        // Unlike the other pushes this one is published even when its value is not a map:
        // listeners then get an empty map.
        _voices.add(voiceMapFromJson(arguments));
    } else if (method == pc::kPetsReady) {
        // An empty list is not published, so listeners can count on at least one pet.
        if (std::vector<ReadyPet> pets = readyPetsFromJson(arguments); !pets.empty()) {
            _readyPets.add(pets);
        }
    } else if (method == pc::kCharacterProgress) {
        if (std::optional<CharacterProgress> progress = progressFrom(arguments)) {
            _progress.add(*progress);
        }
    }
    return readyFuture(Json(nullptr));
}

Future<Json> MainWindowBridge::_call(const char* method, Json arguments, Duration limit) {
    return timeout(_transport.invoke(method, std::move(arguments)), limit);
}

// Two kinds of failure: any error of the call itself, not just a time-out, becomes BridgeTimeout,
// while a reply that arrives but cannot be read becomes a runtime_error with the reason.
Future<LibraryState> MainWindowBridge::getState() {
    Json reply;
    try {
        reply = co_await _call(pc::kGetState, nullptr, _limits.call);
    } catch (...) {
        throw BridgeTimeout(pc::kGetState);
    }
    // This text stands when the reply is not an object, because fromJson() is then not called and
    // cannot supply a reason of its own.
    std::string error = "the reply is not a map";
    std::optional<LibraryState> state =
        reply.is_object() ? LibraryState::fromJson(reply, &error) : std::nullopt;
    if (!state) {
        throw std::runtime_error(std::string(pc::kGetState) + ": " + error);
    }
    co_return std::move(*state);
}

// None covers a failed call, a time-out and an unreadable reply alike; the caller cannot tell them
// apart.
Future<std::optional<AccountView>> MainWindowBridge::getAccount() {
    try {
        Json reply = co_await _call(pc::kGetAccount, nullptr, _limits.call);
        co_return reply.is_object() ? AccountView::fromJson(reply) : std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

Future<std::optional<VoiceMap>> MainWindowBridge::getVoices() {
    try {
        // None means the call failed. A reply that is not a map still gives a value, an empty map.
        co_return voiceMapFromJson(co_await _call(pc::kGetVoices, nullptr, _limits.call));
    } catch (...) {
        co_return std::nullopt;
    }
}

Future<std::optional<VoiceMap>> MainWindowBridge::chooseVoice(std::string petId,
                                                              std::optional<std::string> voice) {
    // No voice is sent as an explicit null, so the key is present in either case.
    Json arguments = {{pc::kPetId, petId}, {pc::kVoice, voice ? Json(*voice) : Json(nullptr)}};
    try {
        co_return voiceMapFromJson(
            co_await _call(pc::kChooseVoice, std::move(arguments), _limits.call));
    } catch (...) {
        co_return std::nullopt;
    }
}

// Ends normally only after both the acknowledgement and an accepting reply. A refusal, early or
// late, throws AdoptError; running out of time throws BridgeTimeout, named "ack" or after the
// method to show which wait failed.
Future<void> MainWindowBridge::adopt(std::string petId) {
    // 1. Listen before anything is sent, so the acknowledgement cannot slip past.
    Future<LibraryState> ack = _states.firstWhere(
        [petId](const LibraryState& state) {
            return state.preparingPetId() == petId || state.currentPetId() == petId;
        },
        _limits.call);
    // 2. The call; nothing waits on it yet.
    Future<Json> reply = _call(pc::kAdopt, Json{{pc::kPetId, petId}}, _limits.adopt);

    // 3. The acknowledgement, unless a refusal overtook it.
    std::optional<Json> earlyRefusal;
    try {
        // `reply` is used here and awaited again below, so an accepting reply that comes before
        // the acknowledgement is not lost.
        earlyRefusal = co_await ackOrEarlyRefusal(ack, reply);
    } catch (const TimeoutError&) {
        throw BridgeTimeout("ack");
    }
    if (earlyRefusal) {
        throw refusalIn(*earlyRefusal);
    }

    // 4. The reply.
    Json answer;
    try {
        // The adopt limit began when the call was sent, not here: with the defaults, an
        // acknowledgement after 2 s leaves about 58 s for the reply.
        answer = co_await reply;
    } catch (...) {
        throw BridgeTimeout(pc::kAdopt);
    }
    // 5.
    if (readBool(answer, pc::kOk) != true) {
        throw refusalIn(answer);
    }
}

Future<bool> MainWindowBridge::downloadCharacter(std::string code) {
    // Built apart from the await: GCC 12 miscompiles a braced Json inside one.
    Json arguments = {{pc::kCode, std::move(code)}};
    try {
        Json reply =
            co_await _call(pc::kDownloadCharacter, std::move(arguments), _limits.download());
        // Only an ok that reads as true is success; a refusal, a missing ok and a failed call all
        // give false. With the default limits the wait lasts up to 600 s.
        co_return readBool(reply, pc::kOk) == true;
    } catch (...) {
        co_return false;
    }
}

// Shared by the four account calls. Failures of the call come back as a reply with ok false and a
// text to show, so callers have one result to handle instead of exceptions.
Future<AccountReply> MainWindowBridge::_account(const char* method, Json arguments) {
    try {
        co_return AccountReply::fromJson(
            co_await _call(method, std::move(arguments), _limits.account));
    } catch (const TimeoutError&) {
        co_return AccountReply{.ok = false, .message = kTimedOut, .retryAfter = std::nullopt};
    } catch (...) {
        logLine(pc::kLog, std::string(method) + " failed: " + errorText(std::current_exception()));
        co_return AccountReply{.ok = false, .message = kFailed, .retryAfter = std::nullopt};
    }
}

Future<AccountReply> MainWindowBridge::sendSms(std::string phone) {
    return _account(pc::kSendSms, Json{{pc::kPhone, std::move(phone)}});
}

Future<AccountReply> MainWindowBridge::login(std::string phone, std::string code) {
    return _account(pc::kLogin, Json{{pc::kPhone, std::move(phone)}, {pc::kCode, std::move(code)}});
}

Future<AccountReply> MainWindowBridge::logout() {
    return _account(pc::kLogout, nullptr);
}

Future<AccountReply> MainWindowBridge::syncNow() {
    return _account(pc::kSyncNow, nullptr);
}

// A failed call looks the same as nothing being ready: both give an empty list.
Future<std::vector<ReadyPet>> MainWindowBridge::takeReady() {
    try {
        co_return readyPetsFromJson(co_await _call(pc::kTakeReady, nullptr, _limits.call));
    } catch (...) {
        co_return std::vector<ReadyPet>{};
    }
}

// Sent without a limit or a wait, so the caller learns nothing about the outcome.
void MainWindowBridge::refreshCustom() {
    ignoreOutcome(_transport.invoke(pc::kRefreshCustom));
}

// Completes once the call is answered, fails or reaches the call limit, 3 s by default, so a
// silent pet window cannot hold up closing for longer.
Future<void> MainWindowBridge::notifyClosing() {
    try {
        co_await _call(pc::kMainWindowClosing, nullptr, _limits.call);
    } catch (...) {
        // The window hides all the same.
    }
}

// Returns at once and, like refreshCustom(), reports no failure.
void MainWindowBridge::quit() {
    ignoreOutcome(_transport.invoke(pc::kQuit));
}

}  // namespace kibbo
