#pragma once

#include <string>

namespace kibbo::server {

// The key of the upload signatures, kept in a file of its own (mode 0600) so that every
// instance sharing the file accepts the others' tickets and a restart keeps them valid.
// A missing file is created with 256 fresh random bits; a file that others may read, or
// that holds less than 32 characters, is refused (std::runtime_error).
std::string loadOrCreateUploadSecret(const std::string& path);

}  // namespace kibbo::server
