/*
 * Calls that return a future get a finished one, except downloadCharacter, which stays open until
 * the test settles `download`. The streams are the fake's own members, handed out by reference, so
 * a test can send events into the same stream a screen listens to. Only downloads, code requests
 * and logins are noted in `calls`.
 */
#pragma once

// The pet window's end of the library channel for the screens' tests: account calls
// answer at once with the replies the test sets, and the rest answers what the test set
// or nothing.

#include "app/main_window/pet_window_link.h"

#include <string>
#include <vector>

namespace kibbo::test {

class FakePetWindowLink : public PetWindowLink {
  public:
    void start() override {}
    Stream<LibraryState>& states() override { return _states; }
    Stream<AccountView>& accounts() override { return _accounts; }
    Stream<std::vector<ReadyPet>>& readyPets() override { return _ready; }
    Stream<VoiceMap>& voices() override { return _voices; }
    Stream<CharacterProgress>& characterProgress() override { return _progress; }
    // Reads the field when called, so a test sets `state`, `account` or `voiceMap` before the
    // screen asks; a later change needs an event on the matching stream.
    Future<LibraryState> getState() override { return readyFuture(state); }
    Future<std::optional<AccountView>> getAccount() override { return readyFuture(account); }
    Future<std::optional<VoiceMap>> getVoices() override { return readyFuture(voiceMap); }
    // Answers with an empty optional whatever `voiceMap` holds, and leaves that field as it is.
    Future<std::optional<VoiceMap>> chooseVoice(std::string, std::optional<std::string>) override {
        return readyFuture(std::optional<VoiceMap>());
    }
    Future<void> adopt(std::string) override { return readyFuture(); }
    Future<bool> downloadCharacter(std::string code) override {
        calls.push_back("downloadCharacter " + code);
        // Comes from the single `download` promise, so a test can look at the screen while the
        // download is pending and then settle it either way.
        return download.future();
    }
    Future<AccountReply> sendSms(std::string phone) override {
        calls.push_back("sendSms " + phone);
        return readyFuture(smsReply);
    }
    Future<AccountReply> login(std::string phone, std::string code) override {
        // Parts are joined by spaces: phone "555" and code "12" give "login 555 12".
        calls.push_back("login " + phone + " " + code);
        return readyFuture(loginReply);
    }
    // A fixed reply, unlike login and sendSms: it cannot be made to fail through a field, and the
    // call is not noted.
    Future<AccountReply> logout() override { return readyFuture(AccountReply{true, "", {}}); }
    Future<AccountReply> syncNow() override { return readyFuture(AccountReply{true, "", {}}); }
    Future<std::vector<ReadyPet>> takeReady() override {
        return readyFuture(std::vector<ReadyPet>{});
    }
    void refreshCustom() override {}
    Future<void> notifyClosing() override { return readyFuture(); }
    void quit() override {}

    AccountReply smsReply{true, "", std::nullopt};
    AccountReply loginReply{true, "", std::nullopt};
    std::optional<AccountView> account;
    std::optional<VoiceMap> voiceMap;
    LibraryState state;
    std::vector<std::string> calls;
    Promise<bool> download;  // what a download answers, when the test says

  private:
    Stream<LibraryState> _states;
    Stream<AccountView> _accounts;
    Stream<std::vector<ReadyPet>> _ready;
    Stream<VoiceMap> _voices;
    Stream<CharacterProgress> _progress;
};

}  // namespace kibbo::test
