#pragma once

#include "core/json_file.h"

#include <string>
#include <string_view>

namespace kibbo {

// The JSON file of a store whose saves are built on what it loaded (settings.json,
// stats.json): read by the rule of FileReadStatus and written by writeJsonAtomic, but
// never written over content that was not read.
//
// When a read finds the file `unreadable` (a transient error), the store runs on its
// defaults while the file may still hold everything the user had. The next write would
// replace it with a state built without it, so that write first moves the file aside as
// "<file>.unread" (or "<file>.unread.<n>" when that exists: an earlier one is never
// replaced), logging "<name> was not read; kept as <aside name>" under the log name.
// Any other outcome of a read (ok, missing, failed) clears the mark: the content was read,
// is absent, or is the store's to quarantine.
//
// Loop thread only, like its store.
class StoreFile {
  public:
    StoreFile(std::string path, std::string logName);

    const std::string& path() const { return _path; }

    // readJsonFile. An `unreadable` file is logged as "<name> unreadable (<error>); left in
    // place" under the log name and marked.
    JsonFileRead read();

    // writeJsonAtomic, after keeping aside a file the last read could not read. Throws as
    // writeJsonAtomic does, and std::system_error when the file cannot be kept aside (the
    // file is then untouched and still marked).
    WriteReport write(const Json& value);

    // Whether the next write keeps the file aside first.
    bool unread() const { return _unread; }

  private:
    void _keepAside();

    std::string _path;
    std::string _logName;
    bool _unread = false;
};

}  // namespace kibbo
