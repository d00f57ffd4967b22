#pragma once

// The system calls of the data folder's file code (json_file.cpp and the stores), behind
// one table so that tests can make any of them fail where it is made.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kibbo {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fstat)(int fd, struct stat* info);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    // As rename, but fails with EEXIST instead of replacing `to`.
    int (*renameNoReplace)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The calls in use: the system's, unless a test replaced them.
const FileCalls& fileCalls();

// The system's own calls, for a replacement that passes calls through.
const FileCalls& systemFileCalls();

// Tests only: makes `calls` the calls in use (null restores the system's). `calls` must
// outlive its use. Not thread-safe: swap them while no file code runs.
void replaceFileCalls(const FileCalls* calls);

}  // namespace kibbo
