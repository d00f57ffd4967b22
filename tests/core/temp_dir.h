#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kibbo::test {

// A fresh folder under the system's temporary folder (mkdtemp), removed with
// everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kibbo-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        _path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return _path + "/" + relative; }

  private:
    std::string _path;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// The whole content, or empty when the file cannot be opened.
inline std::optional<std::string> fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Sets (or, with nullopt, unsets) an environment variable for the object's lifetime
// and restores the previous state afterwards. With `tz` set, calls tzset() after every
// change so that the C library's local time follows.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value, bool tz = false)
        : _name(name), _tz(tz) {
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(_name.c_str());
        }
        if (_tz) {
            ::tzset();
        }
    }
    std::string _name;
    bool _tz;
    std::optional<std::string> _old;
};

}  // namespace kibbo::test
