#pragma once

#include <string_view>

namespace kibbo::server {

// One line on stderr, "kibbo-server: <text>". Thread-safe. Tokens, codes and request
// bodies are never passed here.
void logLine(std::string_view text);

}  // namespace kibbo::server
