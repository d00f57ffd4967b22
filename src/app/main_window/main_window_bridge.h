#pragma once

// The library window's end of the "kibbo/pet" channel (services/pet_channel.h).

#include "app/main_window/pet_window_link.h"
#include "core/window_channel.h"

#include <chrono>

namespace kibbo {

// How long the library window waits for the pet window.
struct BridgeLimits {
    Duration call = std::chrono::seconds(3);      // each plain call, and the acknowledgement
    Duration adopt = std::chrono::seconds(60);    // the adoption's reply
    Duration account = std::chrono::seconds(25);  // sign-in, sign-out and sync
    // A catalog download: ten times the adoption's limit.
    Duration download() const { return adopt * 10; }
};

// Turns the library window's wishes into calls with limits and typed results, and the
// pet window's pushes into streams. Loop thread only; the transport must outlive it.
class MainWindowBridge final : public PetWindowLink {
  public:
    explicit MainWindowBridge(WindowChannelTransport& transport, BridgeLimits limits = {});
    MainWindowBridge(const MainWindowBridge&) = delete;
    MainWindowBridge& operator=(const MainWindowBridge&) = delete;

    // Installs the handler for the pushes. It answers every call with null; a push whose
    // value does not read is dropped.
    void start() override;

    Stream<LibraryState>& states() override { return _states; }
    Stream<AccountView>& accounts() override { return _accounts; }
    Stream<std::vector<ReadyPet>>& readyPets() override { return _readyPets; }
    Stream<VoiceMap>& voices() override { return _voices; }
    Stream<CharacterProgress>& characterProgress() override { return _progress; }

    // A reply that is not a library state fails with its reason (not a BridgeTimeout).
    Future<LibraryState> getState() override;
    Future<std::optional<AccountView>> getAccount() override;
    Future<std::optional<VoiceMap>> getVoices() override;
    Future<std::optional<VoiceMap>> chooseVoice(std::string petId,
                                                std::optional<std::string> voice) override;
    // Waits (call limit) for the acknowledgement, a state in which the pet is preparing
    // or current, then (adopt limit) for the reply. A refusal that arrives before the
    // acknowledgement ends the wait at once with its AdoptError: the pet window refuses
    // an unknown pet, an incomplete package or a busy switch without publishing a state.
    Future<void> adopt(std::string petId) override;
    Future<bool> downloadCharacter(std::string code) override;
    // A time-out replies "操作超时，请重试"; any other failure is logged under
    // "kibbo.bridge" and replies "操作失败，请重试".
    Future<AccountReply> sendSms(std::string phone) override;
    Future<AccountReply> login(std::string phone, std::string code) override;
    Future<AccountReply> logout() override;
    Future<AccountReply> syncNow() override;
    Future<std::vector<ReadyPet>> takeReady() override;
    void refreshCustom() override;
    Future<void> notifyClosing() override;
    void quit() override;

  private:
    Future<Json> _call(const char* method, Json arguments, Duration limit);
    Future<AccountReply> _account(const char* method, Json arguments);
    Future<Json> _answer(const std::string& method, const Json& arguments);

    WindowChannelTransport& _transport;
    BridgeLimits _limits;
    Stream<LibraryState> _states;
    Stream<AccountView> _accounts;
    Stream<std::vector<ReadyPet>> _readyPets;
    Stream<VoiceMap> _voices;
    Stream<CharacterProgress> _progress;
};

// A voice-choice map as it crosses: only entries whose value is a string; anything
// that is not a map gives an empty map.
VoiceMap voiceMapFromJson(const Json& value);

}  // namespace kibbo
