#include "app/main_window/service_catalog.h"

#include <filesystem>

namespace kibbo {

std::optional<std::string> ServiceCatalog::cardFile(const std::string& code) const {
    const std::string file = _store.cardFile(code);
    std::error_code ec;
    // An empty card is one whose download never finished.
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0 ||
        ec) {
        return std::nullopt;
    }
    return file;
}

}  // namespace kibbo
