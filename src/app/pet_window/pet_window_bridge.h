#pragma once

// The pet window's end of the "kibbo/pet" channel (services/pet_channel.h).

#include "app/pet_window/account_calls.h"
#include "core/async/future.h"
#include "core/window_channel.h"
#include "domain/account_view.h"
#include "domain/library_state.h"
#include "domain/ready_pet.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {

// The account while the pet window has no account keeper: signed out, and every call
// fails.
class NoAccount final : public AccountCalls {
  public:
    AccountView view() const override { return {}; }
    Future<AccountReply> sendSms(std::string) override;
    Future<AccountReply> login(std::string, std::string) override;
    Future<void> logout() override { return readyFuture(); }
    Future<AccountReply> syncNow() override;
};

// Answers the library window's calls with the pet window's services and pushes the
// pet window's changes to it. Loop thread only; lives as long as the pet window's
// engine (the transport and the account must outlive it).
class PetWindowBridge {
  public:
    struct Services {
        // The controller's adoption; fails with AdoptError when refused.
        std::function<Future<void>(std::string petId)> adopt;
        // The controller's current state.
        std::function<LibraryState()> state;
        // A fresh copy of the voice choices ("off" = muted), and the change of one
        // (none mutes).
        std::function<std::vector<std::pair<std::string, std::string>>()> voiceChoices;
        std::function<void(std::string petId, std::optional<std::string> voice)> chooseVoice;
        // The close policy's answer to the library window closing.
        std::function<Future<void>()> libraryClosing;
        // Starts the orderly quit.
        std::function<void()> quit;
        // The custom downloader's run; null while there is none.
        std::function<Future<void>()> runCustom;
        // Downloads and installs a catalog character; true when installed. Null while
        // there is no catalog download: every download then answers false.
        std::function<Future<bool>(std::string code)> downloadCharacter;
    };

    PetWindowBridge(WindowChannelTransport& transport, AccountCalls& account, Services services);
    PetWindowBridge(const PetWindowBridge&) = delete;
    PetWindowBridge& operator=(const PetWindowBridge&) = delete;

    // Installs the handler. Once, before the library window may call.
    void start();

    // Each push waits at most pet_channel::kPushLimit and never fails: without a
    // library window it is dropped (but see pushReady).
    Future<void> pushState(const LibraryState& state);
    Future<void> pushAccount(const AccountView& view);
    Future<void> pushVoices(const std::vector<std::pair<std::string, std::string>>& choices);
    Future<void> pushCharacterProgress(std::string code, std::int64_t done, std::int64_t total);
    // Keeps the pets as pending (one entry per id, latest announcement last) until a
    // push of them completes or the library window takes them ("takeReady").
    Future<void> pushReady(std::vector<ReadyPet> pets);

    // The announced pets the library window has not received yet.
    const std::vector<ReadyPet>& pending() const { return _pending; }

  private:
    Future<Json> _answer(std::string method, Json arguments);
    Future<Json> _adopt(Json arguments);
    Future<Json> _downloadCharacter(Json arguments);
    Future<Json> _account(std::string method, Json arguments);
    Json _choices() const;
    Future<bool> _push(const char* method, Json arguments);

    WindowChannelTransport& _transport;
    AccountCalls& _accountCalls;
    Services _services;
    std::vector<ReadyPet> _pending;
};

}  // namespace kibbo
