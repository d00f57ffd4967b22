#pragma once

// A scripted DownloadTransport: serves files from a map of address -> content, with a
// knob per address for each way a server goes wrong. Every download is recorded.

#include "core/async/future.h"
#include "facilities/download_transport.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kibbo::test {

class FakeDownloadTransport final : public DownloadTransport {
  public:
    enum class Fault {
        none,
        shortBody,   // half the bytes arrive, then "short body"
        wrongBytes,  // the right length, other bytes
        notFound,    // "HTTP 404"
        stall,       // never answers (the real transport's limit ends it)
    };

    std::map<std::string, std::string> files;  // url -> content
    std::map<std::string, Fault> faults;       // url -> fault
    std::vector<std::string> asked;            // urls, in order
    std::vector<Promise<void>> stalled;

    Future<void> download(std::string url, std::string file) override {
        asked.push_back(url);
        Fault fault = faults.contains(url) ? faults.at(url) : Fault::none;
        auto it = files.find(url);
        if (fault == Fault::notFound || it == files.end()) {
            return failedFuture<void>(std::make_exception_ptr(DownloadFailed("HTTP 404")));
        }
        if (fault == Fault::stall) {
            stalled.emplace_back();
            return stalled.back().future();
        }
        std::string content = it->second;
        if (fault == Fault::wrongBytes) {
            for (char& c : content) {
                c = static_cast<char>(c ^ 0x5a);
            }
        }
        if (fault == Fault::shortBody) {
            content.resize(content.size() / 2);
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        if (fault == Fault::shortBody) {
            return failedFuture<void>(std::make_exception_ptr(DownloadFailed("short body")));
        }
        return readyFuture();
    }

    // Ends every stalled download as the real transport's limit would.
    void timeOutStalled() {
        for (Promise<void>& p : stalled) {
            p.fail(DownloadFailed("no answer within 30000 ms"));
        }
        stalled.clear();
    }
};

}  // namespace kibbo::test
