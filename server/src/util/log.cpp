/*
 * Builds the whole line before taking the lock, so lines from several threads do not mix and the
 * lock covers only the write.
 */
#include "util/log.h"

#include <iostream>
#include <mutex>
#include <string>

namespace kibbo::server {

void logLine(std::string_view text) {
    static std::mutex mutex;
    std::string line = "kibbo-server: ";
    line.append(text);
    line.push_back('\n');
    std::lock_guard lock(mutex);
    std::cerr << line << std::flush;
}

}  // namespace kibbo::server
