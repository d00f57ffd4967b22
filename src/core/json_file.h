#pragma once

#include "core/json.h"

#include <string>
#include <string_view>

namespace kibbo {

// The JSON file convention, shared by every store of the data folder.
// All functions are synchronous and meant for the owning engine's loop thread; each
// file has one writer, so nothing is locked.

// Writes `value` (normally an object) to `file` so that the target is always either
// the old complete file or the new complete file, whatever fails:
//   1. creates the parent folder with all missing ancestors;
//   2. encodes the value compactly (no spaces, no line breaks, keys in insertion
//      order, UTF-8); {"schema":1,"deviceId":"x"};
//   3. writes the text to file + ".tmp" (replacing an earlier one; mode 0600, as
//      these files hold tokens and private choices), fsyncs it, closes it;
//   4. renames the ".tmp" over `file`, then fsyncs the parent folder so that the
//      rename itself is durable.
// Failures: a file system error is thrown as std::system_error whose code() is the
// errno and whose what() names the step and the path, e.g. "rename /d/a.json.tmp to
// /d/a.json: Is a directory"; a string that is not valid UTF-8 is thrown as
// nlohmann::json::type_error before anything is written. After a failure in step 3
// or of the rename the ".tmp" is removed when possible (a stale one is harmless: the
// next write replaces it). A folder whose file system cannot fsync folders (EINVAL)
// is accepted.
void writeJsonAtomic(const std::string& file, const Json& value);

// Moves an unreadable file aside as file + ".bad". Never fails or throws:
//   1. logs "<last path component> unreadable (<error>); quarantined as .bad" under
//      `logName`;
//   2. deletes an existing file + ".bad" (a file, or an empty folder);
//   3. renames `file` to file + ".bad".
// When step 2 or 3 fails it logs "quarantine failed (<reason>)" under `logName`
// (reason as in writeJsonAtomic, e.g. "rename /d/a.json to /d/a.json.bad: No such
// file or directory") and returns; the file then stays where it was.
void quarantine(const std::string& file, std::string_view logName, std::string_view error) noexcept;

// How reading a store's file went: `missing` only when the file does not exist
// (ENOENT); every other problem (no permission, a folder, an I/O error, bad JSON) is
// `failed`, with a one-line error text ready for quarantine() or a log line.
enum class FileReadStatus { ok, missing, failed };

struct TextFileRead {
    FileReadStatus status = FileReadStatus::failed;
    std::string text;   // the whole content when ok
    std::string error;  // when not ok, e.g. "read /d/a.json: Is a directory"
};

struct JsonFileRead {
    FileReadStatus status = FileReadStatus::failed;
    Json value;         // the decoded value when ok (any JSON value, not only objects)
    std::string error;  // when not ok: the read error or parseJson's message
};

// Reads a whole (small) file. Never throws except std::bad_alloc.
TextFileRead readTextFile(const std::string& path);

// readTextFile, then parseJson on the text (invalid UTF-8 is a parse failure).
JsonFileRead readJsonFile(const std::string& path);

}  // namespace kibbo
