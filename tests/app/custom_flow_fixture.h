#pragma once

// The custom-order pages' dependencies over scripted transports: the service answers
// each path with what the test put under it (tickets are made for the count asked), and
// the photo store answers each upload with the next status of `uploadStatuses` (200 when
// none is left).

#include "app/fake_photos.h"
#include "app/main_window/custom_flow/custom_deps.h"
#include "core/async/manual_loop.h"
#include "core/log.h"
#include "services/fake_http_transport.h"

#include <deque>
#include <map>
#include <string>

namespace kibbo::test {

class CustomFlowFixture {
  public:
    static constexpr const char* kBase = "http://api.test";

    CustomFlowFixture() {
        http.answer = [this](const HttpRequest& r) -> std::optional<HttpReply> {
            const std::string path = r.url.substr(std::string(kBase).size());
            if (path == "/api/kibbo/custom/upload-tickets" && !replies.contains(path)) {
                return ok(tickets(parseJson(*r.body)->at("count").get<int>()));
            }
            if (auto found = replies.find(path); found != replies.end()) {
                return found->second;
            }
            throw std::runtime_error("connection refused");
        };
        oss.answer = [this](const HttpRequest&) -> std::optional<HttpReply> {
            int status = 200;
            if (!uploadStatuses.empty()) {
                status = uploadStatuses.front();
                uploadStatuses.pop_front();
            }
            return HttpReply{status, ""};
        };
    }

    static HttpReply ok(const std::string& data) {
        return HttpReply{200, R"({"code":0,"message":"ok","data":)" + data + "}"};
    }
    static HttpReply refusal(int code, const std::string& message, const std::string& data) {
        return HttpReply{400, R"({"code":)" + std::to_string(code) + R"(,"message":")" + message +
                                  R"(","data":)" + data + "}"};
    }
    // `count` fresh tickets, keys k1, k2, ... across the whole test.
    std::string tickets(int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string key = "k" + std::to_string(++_issued);
            list.push_back(
                Json{{"key", key}, {"url", "http://oss.test/up"}, {"fields", {{"key", key}}}});
        }
        return list.dump();
    }
    // The requests sent to `path`, their bodies as JSON.
    std::vector<Json> bodiesTo(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& sent : http.sent) {
            if (sent.request.url == kBase + path) {
                out.push_back(sent.request.body ? *parseJson(*sent.request.body) : Json());
            }
        }
        return out;
    }

    ManualLoop loop;
    LogCapture log;
    FakeHttpTransport http;
    FakeHttpTransport oss;
    std::map<std::string, HttpReply> replies;
    std::deque<int> uploadStatuses;
    ApiClient api{http, kBase, [] { return std::optional<std::string>("tok"); }};
    int expired = 0;
    CustomService service{api, [this] { ++expired; }};
    OssUploader uploader{oss, [] { return 1ull; }, [] { return std::int64_t{2}; }};
    FakePhotoPicker picker;
    FakePhotoPreparer preparer;
    CustomDeps deps{service, uploader, picker, preparer};

  private:
    int _issued = 0;
};

}  // namespace kibbo::test
