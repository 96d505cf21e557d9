// Strict reading of JSON request bodies: a required key must be present with a value of its
// type, an optional key may be missing or null, keys nobody asked for are ignored. Any
// violation is a WireError, which the service answers with 400 before anything is stored.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesko::service {

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole body: anything after the value, a NUL included, makes it malformed, and so
// does nesting deeper than maxDepth. A number written with a fraction or an exponent that
// stands for a whole number within 64 bits ("2.0", "1e3") becomes that exact integer.
// Throws WireError.
nlohmann::json parseBody(std::string_view body, int maxDepth = 16);

// A JSON integer of a parsed body that fits a signed 64-bit integer (2 and 2.0 alike; 2.5,
// 1e19 and "2" are not integers).
std::optional<std::int64_t> asInteger(const nlohmann::json& value);

const nlohmann::json& requireObject(const nlohmann::json& value, std::string_view what);
const nlohmann::json& requireArray(const nlohmann::json& obj, const char* key);
std::string requireText(const nlohmann::json& obj, const char* key);
std::optional<std::string> optionalText(const nlohmann::json& obj, const char* key);
std::int64_t requireInteger(const nlohmann::json& obj, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& obj, const char* key);
double requireNumber(const nlohmann::json& obj, const char* key);

} // namespace vesko::service
