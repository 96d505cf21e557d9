/*
 * Hashes bytes and draws random tokens through OpenSSL, writing both out with one hex helper and
 * throwing when the library reports failure.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace vesko::service {

namespace {

std::string hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0xa7 becomes "a7" and 0x05 keeps its zero as "05".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    // Room for OpenSSL's largest digest; the call sets size to the 32 bytes SHA-256 fills, and
    // just those are printed.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest.data(), size);
}

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no secure random bytes available");
    return hex(bytes.data(), bytes.size());
}

} // namespace vesko::service
