#pragma once

// What the library window needs from the pet window, over the "kibbo/pet" channel.
// MainWindowBridge is the real one; tests of the model hand it a fake.

#include "core/async/future.h"
#include "core/async/stream.h"
#include "domain/account_view.h"
#include "domain/library_state.h"
#include "domain/ready_pet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {

// Pet id -> voice id; "off" = muted.
using VoiceMap = std::map<std::string, std::string>;

inline constexpr const char* kVoiceOff = "off";

// A catalog download in the pet window made progress.
struct CharacterProgress {
    std::string code;
    std::int64_t done = 0;
    std::int64_t total = 0;

    friend bool operator==(const CharacterProgress&, const CharacterProgress&) = default;
};

// A step of a call to the pet window did not complete in time (or at all).
// what() is "BridgeTimeout(" + operation + ")".
class BridgeTimeout : public std::runtime_error {
  public:
    // "getState", "ack" or "adopt".
    explicit BridgeTimeout(std::string operation)
        : std::runtime_error("BridgeTimeout(" + operation + ")"),
          _operation(std::move(operation)) {}
    const std::string& operation() const { return _operation; }

  private:
    std::string _operation;
};

// Every operation has its limit, so a pet window that is gone or hangs never holds the
// library window; what each turns a failure into is said at the operation. Loop thread.
class PetWindowLink {
  public:
    virtual ~PetWindowLink() = default;

    // Installs the handler for the pet window's pushes. Once, before the first call.
    virtual void start() = 0;

    // The pet window's pushes, from start() on. Never closed.
    virtual Stream<LibraryState>& states() = 0;
    virtual Stream<AccountView>& accounts() = 0;
    virtual Stream<std::vector<ReadyPet>>& readyPets() = 0;  // never empty lists
    virtual Stream<VoiceMap>& voices() = 0;
    virtual Stream<CharacterProgress>& characterProgress() = 0;

    // Fails with BridgeTimeout("getState") on a time-out or a failed call.
    virtual Future<LibraryState> getState() = 0;
    // None on any failure.
    virtual Future<std::optional<AccountView>> getAccount() = 0;
    virtual Future<std::optional<VoiceMap>> getVoices() = 0;
    // The choices after the change; none on any failure. A none voice mutes.
    virtual Future<std::optional<VoiceMap>> chooseVoice(std::string petId,
                                                        std::optional<std::string> voice) = 0;
    // Completes once the pet is the companion. Fails with AdoptError (refused, with
    // the pet window's code) or BridgeTimeout ("ack" or "adopt").
    virtual Future<void> adopt(std::string petId) = 0;
    // True when the character was downloaded and installed; false on anything else.
    virtual Future<bool> downloadCharacter(std::string code) = 0;
    // Never fail: a time-out or failure is a reply with ok false and a message.
    virtual Future<AccountReply> sendSms(std::string phone) = 0;
    virtual Future<AccountReply> login(std::string phone, std::string code) = 0;
    virtual Future<AccountReply> logout() = 0;
    virtual Future<AccountReply> syncNow() = 0;
    // The ready pets the library window missed; empty on any failure.
    virtual Future<std::vector<ReadyPet>> takeReady() = 0;
    // Fire and forget.
    virtual void refreshCustom() = 0;
    // Lets the pet window's close policy act; never fails.
    virtual Future<void> notifyClosing() = 0;
    // Fire and forget: the whole application quits.
    virtual void quit() = 0;
};

}  // namespace kibbo
