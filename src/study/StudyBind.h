#pragma once
// Internal to the study store.

#include <cstdint>
#include <limits>
#include <string_view>

namespace vesko::study_detail {

// SQLite binds a null pointer as NULL, and a default-constructed string_view has one; texts the
// store binds are never NULL, so an empty view becomes the empty text.
inline std::string_view nonNull(std::string_view s) {
    return s.data() ? s : std::string_view("");
}

// Day numbers and counters come from the file and may hold any 64-bit value; arithmetic on them
// saturates instead of overflowing.
inline std::int64_t satAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t satSub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t satMul3(std::int64_t a) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(a, std::int64_t{3}, &r)) return r;
    return a > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

} // namespace vesko::study_detail
