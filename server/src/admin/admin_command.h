#pragma once

namespace kibbo::server {

// True when argv[1] names an admin command ("publish-character", "deliver-custom").
bool isAdminCommand(int argc, const char* const* argv);

// Runs it against the database and files of the usual options; the exit status.
int runAdminCommand(int argc, const char* const* argv);

}  // namespace kibbo::server
