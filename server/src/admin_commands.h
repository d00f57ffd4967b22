#pragma once

namespace kibbo::server {

// `kibbo-server COMMAND OPERAND [options]`: operator commands on the database the server
// uses (same --data and --db options). Returns the process exit code.
int runAdminCommand(int argc, char** argv);

}  // namespace kibbo::server
