#pragma once

namespace kibbo::server {

// `kibbo-server pay-order ORDER_NO [options]`, and the answer to any other word in the
// command's place: the order commands on the database the server uses (same --data and
// --db options). Returns the process exit code.
int runOrderCommand(int argc, char** argv);

}  // namespace kibbo::server
