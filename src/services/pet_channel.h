#pragma once

// The "kibbo/pet" channel between the library window and the pet window: its name,
// its methods and their argument keys, shared by both ends. docs/channels.md describes
// the values.

#include <chrono>

namespace kibbo::pet_channel {

inline constexpr const char* kName = "kibbo/pet";

// Library window -> pet window.
inline constexpr const char* kGetState = "getState";        // -> library state
inline constexpr const char* kGetAccount = "getAccount";    // -> account view
inline constexpr const char* kGetVoices = "getVoices";      // -> voice choices
inline constexpr const char* kChooseVoice = "chooseVoice";  // {"petId", "voice"} -> choices
inline constexpr const char* kAdopt = "adopt";  // {"petId"} -> {"ok", "code", "message"}
inline constexpr const char* kDownloadCharacter = "downloadCharacter";  // {"code"} -> {"ok"}
inline constexpr const char* kSendSms = "sendSms";      // {"phone"} -> account reply
inline constexpr const char* kLogin = "login";          // {"phone", "code"} -> account reply
inline constexpr const char* kLogout = "logout";        // -> account reply
inline constexpr const char* kSyncNow = "syncNow";      // -> account reply
inline constexpr const char* kTakeReady = "takeReady";  // -> ready pets
inline constexpr const char* kRefreshCustom = "refreshCustom";          // -> null
inline constexpr const char* kMainWindowClosing = "mainWindowClosing";  // -> null
inline constexpr const char* kQuit = "quit";                            // -> null

// Pet window -> library window; every push is answered with null.
inline constexpr const char* kStateChanged = "stateChanged";            // library state
inline constexpr const char* kAccountChanged = "accountChanged";        // account view
inline constexpr const char* kVoicesChanged = "voicesChanged";          // voice choices
inline constexpr const char* kCharacterProgress = "characterProgress";  // {"code", "done", "total"}
inline constexpr const char* kPetsReady = "petsReady";                  // ready pets

inline constexpr const char* kPetId = "petId";
inline constexpr const char* kVoice = "voice";
inline constexpr const char* kCode = "code";
inline constexpr const char* kPhone = "phone";
inline constexpr const char* kOk = "ok";
inline constexpr const char* kMessage = "message";
inline constexpr const char* kDone = "done";
inline constexpr const char* kTotal = "total";

// How long the pet window waits for the library window to take a push.
inline constexpr std::chrono::seconds kPushLimit{3};

inline constexpr const char* kLog = "kibbo.bridge";

}  // namespace kibbo::pet_channel
