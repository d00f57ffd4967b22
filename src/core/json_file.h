#pragma once

#include "core/json.h"

#include <string>
#include <string_view>

namespace kibbo {

// The JSON file convention, shared by every store of the data folder.
// All functions are synchronous and meant for the owning engine's loop thread; each
// file has one writer, so nothing is locked. System calls go through fileCalls().

// What writeJsonAtomic did once the new content was in place.
struct WriteReport {
    // Empty when the rename is on disk. Otherwise why the folder could not be synced
    // afterwards: the new content is in place and every reader sees it, but a power cut
    // may still bring back the old file. Logged under "kibbo.files" as well.
    std::string folderNotSynced;
};

// Writes `value` (normally an object) to `file` so that the target is always either
// the old complete file or the new complete file, whatever fails:
//   1. creates the parent folder with all missing ancestors;
//   2. encodes the value compactly (no spaces, no line breaks, keys in insertion
//      order, UTF-8); {"schema":1,"deviceId":"x"};
//   3. removes what killed writers of this file left (see below);
//   4. creates a fresh temporary sibling file + ".tmp.<pid>.<random>", exclusively and
//      without following links, mode 0600 from the start (these files hold tokens and
//      private choices); writes the text, fsyncs it and closes it;
//   5. renames it over `file`, then fsyncs the parent folder so that the rename itself
//      is durable.
// Failures of steps 1, 2, 4 and of the rename are thrown: a file system error as
// std::system_error whose code() is the errno and whose what() names the step and the
// path, e.g. "rename /d/a.json.tmp.41.x7k2m9q0 to /d/a.json: Is a directory"; a string
// that is not valid UTF-8 as nlohmann::json::type_error before anything is written. The
// temporary file is then removed when possible. Nothing that happens after the rename is
// thrown: the file has been replaced, and a failed folder sync is reported in the result.
// A folder whose file system cannot fsync folders (EINVAL) counts as synced.
//
// Step 3 removes the sibling file + ".tmp" of older builds and every temporary sibling
// whose process is gone, or carries this process's id: one thread writes a file, so
// none of this process's own is in use when a write begins.
WriteReport writeJsonAtomic(const std::string& file, const Json& value);

// writeJsonAtomic's steps 1 and 3 to 5 for a text given as is (a file of lines).
WriteReport writeTextAtomic(const std::string& file, std::string_view text);

// Appends `text` to `file` (created with its folder when missing, mode 0600, never through a
// link) and fsyncs it. Throws std::system_error as writeJsonAtomic does; a failed append may
// have written part of the text.
void appendToFile(const std::string& file, std::string_view text);

// Moves an unreadable file aside as file + ".bad". Never fails or throws:
//   1. logs "<last path component> unreadable (<error>); quarantined as .bad" under
//      `logName`;
//   2. deletes an existing file + ".bad" (a file, or an empty folder);
//   3. renames `file` to file + ".bad".
// When step 2 or 3 fails it logs "quarantine failed (<reason>)" under `logName`
// (reason as in writeJsonAtomic, e.g. "rename /d/a.json to /d/a.json.bad: No such
// file or directory") and returns; the file then stays where it was.
void quarantine(const std::string& file, std::string_view logName, std::string_view error) noexcept;

// How reading a store's file went. Only content that was read and is wrong counts as
// `failed`, so that only such a file is ever quarantined:
//   missing     the file does not exist (ENOENT);
//   unreadable  it could not be read now (no permission, too many open files, an I/O
//               error, a link loop ...): the file may be fine and must be left alone;
//   failed      what is there is not a store's file: not a regular file (a folder, a
//               FIFO, a device; never opened blocking), or text that does not decode.
// `error` is a one-line text ready for quarantine() or a log line.
enum class FileReadStatus { ok, missing, unreadable, failed };

struct TextFileRead {
    FileReadStatus status = FileReadStatus::failed;
    std::string text;   // the whole content when ok
    std::string error;  // when not ok, e.g. "read /d/a.json: Input/output error"
};

struct JsonFileRead {
    FileReadStatus status = FileReadStatus::failed;
    Json value;         // the decoded value when ok (any JSON value, not only objects)
    std::string error;  // when not ok: the read error or parseJson's message
};

// Reads a whole (small) regular file. Never throws except std::bad_alloc.
TextFileRead readTextFile(const std::string& path);

// readTextFile, then parseJson on the text (invalid UTF-8 is a parse failure).
JsonFileRead readJsonFile(const std::string& path);

}  // namespace kibbo
