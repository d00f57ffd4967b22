#pragma once

#include "core/local_time.h"

#include <optional>
#include <string>

namespace kibbo {

// The moment of the last feeding, in <data folder>/needs.json: {"lastServedAt": ms}.
// Problems are logged under "kibbo.needs" and never thrown: the worst case is that
// the character counts as never fed. Loop thread only; one writer.
class NeedsStore {
  public:
    explicit NeedsStore(std::string dataFolder);

    // Records a feeding at `time`. A failed write is logged as
    // "saving needs.json failed: <error>" and otherwise ignored.
    void served(TimePoint time);

    // The last feeding, or none: when the file is missing or does not hold an integer
    // "lastServedAt" (silently), or cannot be read or decoded (logged as
    // "needs.json unreadable: <error>"; the file is left in place).
    std::optional<TimePoint> lastServed() const;

    const std::string& file() const { return _file; }

  private:
    std::string _file;
};

}  // namespace kibbo
