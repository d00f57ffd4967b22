/*
 * Supplies the device id from device.json, or makes one, and keeps it in _id so that later calls
 * touch no file. _loadOrCreate decides by the read status: a valid id is returned, an unreadable
 * file is left alone, and otherwise a new id is written, after a quarantine if the old content was
 * bad.
 */
#include "services/device_identity.h"

#include "core/error_text.h"
#include "core/json_file.h"
#include "core/log.h"
#include "core/uuid.h"

#include <algorithm>
#include <cctype>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.device";

// 8-4-4-4-12 hexadecimal digits of either case.
bool isUuid(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23: the second group
        // fills 9 to 12.
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for the negative values a plain char can hold.
        if (hyphen ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

DeviceIdentity::DeviceIdentity(std::string dataFolder)
    : _file(std::move(dataFolder) + "/device.json") {}

const std::string& DeviceIdentity::id() {
    if (!_id) {
        _id = _loadOrCreate();
    }
    return *_id;
}

std::string DeviceIdentity::_loadOrCreate() {
    JsonFileRead read = readJsonFile(_file);
    if (read.status == FileReadStatus::ok) {
        std::optional<std::string> id = readString(read.value, "deviceId");
        if (readInt(read.value, "schema") == 1 && id && isUuid(*id)) {
            std::transform(id->begin(), id->end(), id->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return *id;
        }
        // Valid JSON with a wrong schema or id joins the path of a failed read, so it is
        // quarantined below.
        read.status = FileReadStatus::failed;
        read.error = "bad deviceId";
    }
    std::string id = uuidV4();
    if (read.status == FileReadStatus::unreadable) {
        // Perhaps only for now: the kept id must not be written over.
        logLine(kLog, "device.json unreadable (" + read.error + "); left in place");
        return id;
    }
    if (read.status == FileReadStatus::failed) {
        quarantine(_file, kLog, read.error);
    }
    try {
        writeJsonAtomic(_file, Json{{"schema", 1}, {"deviceId", id}});
    } catch (...) {
        logLine(kLog, "device.json save failed: " + errorText(std::current_exception()));
    }
    return id;
}

}  // namespace kibbo
