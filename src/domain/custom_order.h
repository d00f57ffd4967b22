#pragma once

#include "core/json.h"
#include "domain/pet.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The member whose wire value ("draft", "pending_payment", ...) is exactly `value`.
std::optional<CustomStatus> customStatusFromWire(std::string_view value);
// The status's label as the request list shows it ("待支付", "生成中", ...).
std::string_view labelOf(CustomStatus status);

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

    // Progress while generating ("生成中（参考图 2/3）", "生成中（动作 1/5）"), the
    // failure line, or the status's label.
    std::string statusText() const;

    // None for an item that is not an object, lacks id, name, species or status, or
    // whose species or status names no member. Optional keys of the wrong type read as
    // none; a pet id that is not a custom pet id is dropped.
    static std::optional<CustomRequestInfo> fromJson(const Json& value);
    friend bool operator==(const CustomRequestInfo&, const CustomRequestInfo&) = default;
};

// The requests of a list answer that read, in its order; data that is not a list gives
// none.
std::vector<CustomRequestInfo> customRequestsFrom(const Json& data);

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
