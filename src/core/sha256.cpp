/*
 * Computes SHA-256 through one running digest, fed either a whole buffer at once or a file block
 * by block, and finished as hex text. The digest context and the file descriptor are owned by
 * local objects, so an exception at any step still releases both.
 */
#include "core/sha256.h"

#include "core/posix_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kibbo {
namespace {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One running digest; every OpenSSL failure becomes a std::runtime_error.
class Digest {
  public:
    // The context is held by _ctx before it is initialised, so a failed initialisation frees it
    // while the constructor throws.
    Digest() : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx || EVP_DigestInit_ex(_ctx.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("sha256: cannot initialise the digest");
        }
    }

    void update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(_ctx.get(), data, size) != 1) {
            throw std::runtime_error("sha256: digest update failed");
        }
    }

    // Finalises the context, so this can be called once per Digest and no update may follow it.
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(_ctx.get(), md.data(), &length) != 1 || length != 32) {
            throw std::runtime_error("sha256: digest final failed");
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        out.reserve(2 * length);
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: a byte of 0xa7 gives 0xa, then 0x7, and so "a7".
            out.push_back(kDigits[md[i] >> 4]);
            out.push_back(kDigits[md[i] & 0x0f]);
        }
        return out;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> _ctx;
};

}  // namespace

std::string sha256Bytes(std::span<const std::uint8_t> bytes) {
    Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::string sha256Bytes(std::string_view bytes) {
    Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::string sha256File(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        throwErrno("open", path);
    }
    Digest digest;
    auto buffer = std::make_unique<unsigned char[]>(kSha256FileBufferSize);
    for (;;) {
        // A read may return fewer bytes than asked, so only the n bytes delivered are hashed; the
        // rest of the buffer can hold an earlier block.
        ssize_t n = ::read(fd.get(), buffer.get(), kSha256FileBufferSize);
        if (n < 0) {
            // A signal interrupted the read before any data came, so the same read is tried again.
            if (errno == EINTR) {
                continue;
            }
            throwErrno("read", path);
        }
        // Zero is the end of the file; an empty file gets here at once and yields the digest of no
        // bytes.
        if (n == 0) {
            break;
        }
        digest.update(buffer.get(), static_cast<std::size_t>(n));
    }
    return digest.hex();
}

}  // namespace kibbo
