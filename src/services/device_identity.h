#pragma once

#include <optional>
#include <string>

namespace kibbo {

// The installation's stable random id, kept in <data folder>/device.json as
// {"schema": 1, "deviceId": "<lower-case version-4 UUID>"}. Loop thread only.
class DeviceIdentity {
  public:
    explicit DeviceIdentity(std::string dataFolder);

    // Read or created on first use, then kept in memory. A file whose id is not a UUID
    // (any case) is quarantined under "kibbo.device" and replaced; an id that cannot be
    // saved is used anyway (the next start makes another), and so is a new one while the
    // file cannot be read (left in place). Throws only when the secure random source fails.
    const std::string& id();

  private:
    std::string _loadOrCreate();

    std::string _file;
    std::optional<std::string> _id;
};

}  // namespace kibbo
