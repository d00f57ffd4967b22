#pragma once

// A scripted HttpTransport: every request is kept; a test answers it, fails it or leaves
// it hanging, or sets `answer` to reply to each request as it comes.

#include "core/async/future.h"
#include "facilities/http_transport.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo::test {

class FakeHttpTransport final : public HttpTransport {
  public:
    struct Sent {
        HttpRequest request;
        Promise<HttpReply> reply;
    };

    // Answers each request at once when set; none leaves it to the test. A thrown
    // std::runtime_error fails the request with its text.
    std::function<std::optional<HttpReply>(const HttpRequest&)> answer;

    Future<HttpReply> send(HttpRequest request) override {
        sent.push_back(Sent{std::move(request), {}});
        Sent& s = sent.back();
        if (answer) {
            try {
                if (std::optional<HttpReply> reply = answer(s.request)) {
                    s.reply.complete(std::move(*reply));
                }
            } catch (const std::runtime_error& e) {
                s.reply.fail(e);
            }
        }
        return s.reply.future();
    }

    void reply(std::size_t i, int status, std::string body) {
        sent.at(i).reply.complete(HttpReply{status, std::move(body)});
    }
    void fail(std::size_t i, const std::string& error) {
        sent.at(i).reply.fail(std::runtime_error(error));
    }

    // The value of header `name` of request i, or none.
    std::optional<std::string> header(std::size_t i, const std::string& name) const {
        for (const auto& [n, v] : sent.at(i).request.headers) {
            if (n == name) {
                return v;
            }
        }
        return std::nullopt;
    }
    // The paths asked for, in order, with the base cut off.
    std::vector<std::string> paths(const std::string& base) const {
        std::vector<std::string> out;
        for (const Sent& s : sent) {
            out.push_back(s.request.url.substr(base.size()));
        }
        return out;
    }

    std::vector<Sent> sent;
};

inline HttpReply envelope(int status, const std::string& json) {
    return HttpReply{status, json};
}

}  // namespace kibbo::test
