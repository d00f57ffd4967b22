/*
 * Keeps a table of file calls and a pointer to the table in use, which starts at the system's own.
 * A swap shows at the next fileCalls(); a reference obtained earlier still names the old table.
 */
#include "core/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace kibbo {
namespace {

// ::open is variadic, so its address does not fit the table's three-parameter pointer.
int systemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int systemRenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Other errors, such as EEXIST for a taken name, are the final answer and keep their errno.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: a hard link never replaces, then the old name goes.
    if (::link(from, to) != 0) {
        return -1;
    }
    // If this fails, the file is left under both names and the caller gets -1.
    return ::unlink(from);
}

const FileCalls kSystem{
    .open = systemOpen,
    .read = ::read,
    .write = ::write,
    .fstat = ::fstat,
    .fsync = ::fsync,
    .close = ::close,
    .rename = ::rename,
    .renameNoReplace = systemRenameNoReplace,
    .unlink = ::unlink,
};

const FileCalls* gCalls = &kSystem;

}  // namespace

const FileCalls& fileCalls() {
    return *gCalls;
}

const FileCalls& systemFileCalls() {
    return kSystem;
}

void replaceFileCalls(const FileCalls* calls) {
    gCalls = calls != nullptr ? calls : &kSystem;
}

}  // namespace kibbo
