#include "services/device_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace kibbo {

std::string osName() {
    struct utsname names {};
    if (::uname(&names) != 0 || names.release[0] == '\0') {
        return "Linux";
    }
    return std::string("Linux ") + names.release;
}

std::string deviceName() {
    std::array<char, 256> name{};
    // A name that filled the buffer may be cut without its terminator.
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "Linux";
    }
    return std::string(name.data(), ::strnlen(name.data(), name.size()));
}

}  // namespace kibbo
