#pragma once
// Strict reading of the web service's JSON records: a required key must be present, not null
// and of its type; an optional key may be missing or null; a key of another type is an error;
// integers are whole numbers within the 64-bit signed range; keys a record does not define are
// ignored. A decoder throws WireError at the first fault and its caller turns that into "the
// whole reply is unusable".

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesko::wire {

using Json = nlohmann::json;

struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parsed body, or none when it is not JSON (invalid UTF-8 included) or anything follows
// the value. The parser takes a NUL for the end of its input, so a body holding one is
// refused outright: no JSON text holds a raw NUL anywhere.
inline std::optional<Json> parse(std::string_view body) {
    if (body.find('\0') != std::string_view::npos) return std::nullopt;
    Json value = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

inline const Json* field(const Json& object, const char* key) {
    if (!object.is_object()) throw WireError("not an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

inline const Json& requiredField(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) throw WireError(std::string("missing ") + key);
    return *value;
}

inline std::int64_t asInteger(const Json& value, const char* key) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    } else if (value.is_number_float()) {
        // A whole number written with a fraction or an exponent ("2.0", "1e3") is still whole.
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw WireError(std::string("not a 64-bit integer: ") + key);
}

inline std::string requiredText(const Json& object, const char* key) {
    const Json& value = requiredField(object, key);
    if (!value.is_string()) throw WireError(std::string("not a text: ") + key);
    return value.get<std::string>();
}

inline std::optional<std::string> optionalText(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw WireError(std::string("not a text: ") + key);
    return value->get<std::string>();
}

inline std::int64_t requiredInteger(const Json& object, const char* key) {
    return asInteger(requiredField(object, key), key);
}

inline std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    return asInteger(*value, key);
}

inline double requiredNumber(const Json& object, const char* key) {
    const Json& value = requiredField(object, key);
    if (!value.is_number()) throw WireError(std::string("not a number: ") + key);
    return value.get<double>();
}

inline const Json& requiredArray(const Json& object, const char* key) {
    const Json& value = requiredField(object, key);
    if (!value.is_array()) throw WireError(std::string("not an array: ") + key);
    return value;
}

} // namespace vesko::wire
