// Token material: random bearer tokens and the SHA-256 digest under which they are kept.
#pragma once

#include <string>
#include <string_view>

namespace vesko::service {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// 32 bytes from the system's secure random source as 64 hexadecimal digits.
std::string randomToken();

} // namespace vesko::service
