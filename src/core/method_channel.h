#pragma once

// Method channels: named channels on which a host (the native window host, the media
// plug-in) answers calls. A call is a method name and a plain argument value; the
// answer is a value, an error (code, message, details) or "not implemented".
//
// Values cross through the standard encoding (channel_codec.h), so caller and handler
// never share a value. Delivery is asynchronous: the handler runs in a later turn of
// the loop that was current when it was installed, never inside invokeMethod.
// Everything here runs on loop threads; the registry is not thread-safe, but a
// handler may complete its reply from any thread (Promise::complete is).

#include "core/async/future.h"
#include "core/json.h"
#include "core/subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace kibbo {

struct MethodCall {
    std::string method;
    Json arguments;  // null when the call has none
};

// A handler's answer.
class MethodReply {
  public:
    enum class Kind { value, error, notImplemented };

    static MethodReply success(Json value = nullptr);
    static MethodReply error(std::string code, std::string message = {}, Json details = nullptr);
    static MethodReply notImplemented();

    Kind kind() const { return _kind; }
    const Json& value() const { return _value; }
    const std::string& code() const { return _code; }
    const std::string& message() const { return _message; }
    const Json& details() const { return _details; }

  private:
    Kind _kind = Kind::value;
    Json _value;
    std::string _code;
    std::string _message;
    Json _details;
};

// The caller's view of an error reply. what() is "<code>: <message>" (just the code
// when the message is empty).
class MethodCallError : public std::runtime_error {
  public:
    MethodCallError(std::string code, std::string message, Json details = nullptr);
    const std::string& code() const { return _code; }
    const std::string& message() const { return _message; }
    const Json& details() const { return _details; }

  private:
    std::string _code;
    std::string _message;
    Json _details;
};

// The handler answered "not implemented" for this method.
class MethodNotImplemented : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Nobody answers on the channel, or the handler went away before it answered.
class ChannelUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Answers calls. A handler that throws, or whose Future fails, answers with the error
// code "error" and the exception's text as message.
using MethodHandler = std::function<Future<MethodReply>(MethodCall call)>;

// One handler per channel name, shared by everything in the process that talks to
// hosts. Outlives every channel and handler registration made on it.
class MethodChannelRegistry {
  public:
    MethodChannelRegistry();
    ~MethodChannelRegistry();
    MethodChannelRegistry(const MethodChannelRegistry&) = delete;
    MethodChannelRegistry& operator=(const MethodChannelRegistry&) = delete;

    // Installs `handler` for `channel`, replacing any earlier one. The registration
    // ends with the returned subscription; calls still waiting for that handler then
    // fail with ChannelUnavailable.
    [[nodiscard]] Subscription setHandler(const std::string& channel, MethodHandler handler);

    // The handler's value; fails with MethodCallError, MethodNotImplemented,
    // ChannelUnavailable, or ChannelValueError (arguments or reply not plain; the
    // arguments are refused before anything is sent).
    Future<Json> invoke(const std::string& channel, std::string method, Json arguments);

    bool hasHandler(const std::string& channel) const;

    struct Registration;

  private:
    struct Table;
    std::shared_ptr<Table> _table;
};

// The caller's (and the host's) handle on one named channel.
class MethodChannel {
  public:
    MethodChannel(MethodChannelRegistry& registry, std::string name);

    const std::string& name() const { return _name; }
    Future<Json> invokeMethod(std::string method, Json arguments = nullptr);

    // Installs the channel's handler for as long as this object lives (or until
    // replaced); null removes it.
    void setMethodCallHandler(MethodHandler handler);

  private:
    MethodChannelRegistry* _registry;
    std::string _name;
    Subscription _registration;
};

}  // namespace kibbo
