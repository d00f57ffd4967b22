#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kibbo {

// Why an adoption was refused or failed; carried to the library window as code and
// message. what() is "AdoptError(" + code + ": " + message + ")".
class AdoptError : public std::runtime_error {
  public:
    static constexpr std::string_view kUnknownPet = "unknown_pet";        // no such installed pet
    static constexpr std::string_view kMissingAssets = "missing_assets";  // package incomplete
    static constexpr std::string_view kBusy = "busy";  // a clip or another pet is being prepared
    static constexpr std::string_view kPrepareFailed = "prepare_failed";  // message says why

    explicit AdoptError(std::string_view code, std::string message = {})
        : std::runtime_error("AdoptError(" + std::string(code) + ": " + message + ")"),
          _code(code),
          _message(std::move(message)) {}

    const std::string& code() const { return _code; }
    // May be empty.
    const std::string& message() const { return _message; }

  private:
    std::string _code;
    std::string _message;
};

}  // namespace kibbo
