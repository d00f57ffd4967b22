#pragma once

// A pet window that starts with a pet: "pup" installed and remembered as the current pet,
// and a media plug-in that prepares, opens and plays any clip at once.

#include "core/async/future.h"
#include "core/method_channel.h"
#include "services/app_paths.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kibbo::test {

// Installs the custom pet "pup" (a dog with one "stand" clip) under the data folder and
// makes it the adopted, current pet in settings.json.
inline void rememberPup(const std::string& data) {
    const std::string pet = customPetsRoot(data) + "/pup";
    std::filesystem::create_directories(pet);
    std::ofstream(pet + "/pet.json")
        << R"({"schema":1,"id":"pup","name":"Pup","species":"dog",)"
           R"("origin":"custom","cover":"cover.png","actions":["stand"]})";
    std::ofstream(pet + "/cover.png") << "png";
    std::ofstream(pet + "/stand.mp4") << "the clip";
    std::ofstream(data + "/settings.json")
        << R"({"schema":1,"currentPetId":"pup","adoptedPetIds":["pup"]})";
}

// Answers the media channel's calls at once and records their methods.
struct FakeMediaPlugin {
    explicit FakeMediaPlugin(MethodChannelRegistry& channels)
        : channel(channels, "kibbo.seethru/methods") {
        channel.setMethodCallHandler([this](MethodCall call) {
            calls.push_back(call.method);
            if (call.method == "prepare") {
                std::ofstream(call.arguments.at("destination").get<std::string>()) << "kibmat";
                return readyFuture(MethodReply::success(0));
            }
            if (call.method == "open") {
                return readyFuture(MethodReply::success(
                    Json{{"textureId", 7}, {"width", 960}, {"height", 960}, {"frameCount", 24}}));
            }
            return readyFuture(MethodReply::success());
        });
    }
    MethodChannel channel;
    std::vector<std::string> calls;
};

}  // namespace kibbo::test
