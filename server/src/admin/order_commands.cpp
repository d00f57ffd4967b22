#include "admin/order_commands.h"

#include "admin/admin_database.h"
#include "custom/orders.h"
#include "options.h"
#include "util/clock.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace kibbo::server {
namespace {

int payOrderCommand(Database& db, const std::string& orderNo) {
    SystemClock clock;
    switch (payOrder(db, orderNo, clock.nowMs())) {
        case PayOutcome::kPaid:
            std::cout << "order " << orderNo << " paid\n";
            return 0;
        case PayOutcome::kAlreadyPaid:
            std::cout << "order " << orderNo << " was already paid\n";
            return 0;
        case PayOutcome::kExpired:
            std::cerr << "kibbo-server: order " << orderNo << " has expired or was replaced\n";
            return 1;
        case PayOutcome::kNotFound:
            break;
    }
    std::cerr << "kibbo-server: no order " << orderNo << "\n";
    return 1;
}

}  // namespace

int runOrderCommand(int argc, char** argv) {
    const std::string command = argv[1];
    if (command != "pay-order") {
        std::cerr << "kibbo-server: unknown command " << command << "\n" << kUsage;
        return 2;
    }
    if (argc < 3 || argv[2][0] == '-') {
        std::cerr << "kibbo-server: " << command << " needs an order number\n";
        return 2;
    }
    const std::string operand = argv[2];
    std::vector<const char*> rest{argv[0]};
    for (int i = 3; i < argc; ++i) {
        rest.push_back(argv[i]);
    }
    std::optional<Options> options = parseAdminOptions(rest);
    if (!options) {
        return 2;
    }
    try {
        std::unique_ptr<Database> db = openAdminDatabase(*options);
        if (!db) {
            return 2;
        }
        return payOrderCommand(*db, operand);
    } catch (const std::exception& e) {
        std::cerr << "kibbo-server: " << command << " failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kibbo::server
