#pragma once

#include "domain/pet.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kibbo {

// Where a custom order stands, in the service's order of events.
enum class CustomStatus {
    draft,
    pendingPayment,
    paid,
    generating,
    review,
    delivered,
    failed,
    refunded
};

// One of the user's custom requests, as the service lists it.
struct CustomRequestInfo {
    std::int64_t id = 0;
    std::string name;
    Species species = Species::other;
    CustomStatus status = CustomStatus::draft;
    std::optional<std::string> planCode;
    std::optional<std::string> planName;
    std::optional<std::string> coverUrl;
    std::optional<std::string> petId;  // only a custom pet id
    std::optional<std::string> stage;
    std::optional<std::int64_t> stageDone;
    std::optional<std::int64_t> stageTotal;

    friend bool operator==(const CustomRequestInfo&, const CustomRequestInfo&) = default;
};

// The failure of a custom-order or catalog call: a text for the user, the service's
// code (none when offline) and the rejected input, if any.
class CustomFailure : public std::runtime_error {
  public:
    explicit CustomFailure(std::string message, std::optional<std::int64_t> code = std::nullopt,
                           std::optional<std::string> field = std::nullopt)
        : std::runtime_error("CustomFailure(" + (code ? std::to_string(*code) : "null") + ", " +
                             field.value_or("null") + ", " + message + ")"),
          _message(std::move(message)),
          _code(code),
          _field(std::move(field)) {}

    const std::string& message() const { return _message; }
    const std::optional<std::int64_t>& code() const { return _code; }
    const std::optional<std::string>& field() const { return _field; }

  private:
    std::string _message;
    std::optional<std::int64_t> _code;
    std::optional<std::string> _field;
};

}  // namespace kibbo
