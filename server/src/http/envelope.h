#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace kibbo::server {

// Envelope codes. 0 is success; the others travel with an HTTP status of the same kind.
// 1003 is also what the app assumes for a 401 without an envelope.
namespace code {
inline constexpr int kOk = 0;
inline constexpr int kInternal = 1000;
inline constexpr int kBadRequest = 1001;
inline constexpr int kNotFound = 1002;
inline constexpr int kUnauthorized = 1003;
inline constexpr int kTooLarge = 1004;
inline constexpr int kTooMany = 1005;
inline constexpr int kNoCode = 2001;
inline constexpr int kWrongCode = 2002;
inline constexpr int kCodeExpired = 2003;
inline constexpr int kCodeTriesUsed = 2004;
}  // namespace code

// {"code", "message", "data"}, keys in that order.
nlohmann::ordered_json envelope(int code, const std::string& message,
                                nlohmann::ordered_json data = nullptr);

// A refusal that a handler throws; the router turns it into the HTTP status and the
// envelope. `data` travels as the envelope's data (null when there is nothing to add).
class ApiFailure : public std::runtime_error {
  public:
    ApiFailure(int status, int code, const std::string& message,
               nlohmann::ordered_json data = nullptr);

    int status() const { return _status; }
    int code() const { return _code; }
    const nlohmann::ordered_json& data() const { return _data; }

    // 400 for a request whose field is missing, of the wrong type or out of range; the
    // field's path ("phone", "events[3].uid", "body" for the whole body) is named in the
    // message and in data.field.
    static ApiFailure badField(const std::string& field);
    static ApiFailure unauthorized();
    static ApiFailure notFound();
    static ApiFailure tooLarge();

  private:
    int _status;
    int _code;
    nlohmann::ordered_json _data;
};

}  // namespace kibbo::server
