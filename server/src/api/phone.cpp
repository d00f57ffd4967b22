/*
 * Checks and masks phone numbers as plain strings; the two functions are independent and keep no
 * state.
 */
#include "api/phone.h"

#include <algorithm>
#include <cctype>

namespace kibbo::server {

bool isMobilePhone(const std::string& phone) {
    return phone.size() == 11 && phone[0] == '1' && phone[1] >= '3' && phone[1] <= '9' &&
           std::all_of(phone.begin(), phone.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string maskPhone(const std::string& phone) {
    // Below seven characters the first three and last four would overlap, so everything is
    // starred: "12345" gives "*****".
    if (phone.size() < 7) {
        return std::string(phone.size(), '*');
    }
    return phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
}

}  // namespace kibbo::server
