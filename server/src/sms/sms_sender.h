#pragma once

#include <string>

namespace kibbo::server {

// Delivers a sign-in code to a phone. There is no text-message gateway here; the
// reference sender writes to a file. Implementations are called from many threads and
// throw on failure (the code is then not stored).
class SmsSender {
  public:
    virtual ~SmsSender() = default;
    virtual void sendCode(const std::string& phone, const std::string& code) = 0;
};

// Appends "sms <phone> <code>" lines to a file that only its owner may read.
class FileSmsSender final : public SmsSender {
  public:
    explicit FileSmsSender(std::string path);
    void sendCode(const std::string& phone, const std::string& code) override;

  private:
    std::string _path;
};

}  // namespace kibbo::server
