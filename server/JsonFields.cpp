#include "JsonFields.h"

#include <cmath>
#include <limits>

namespace vesko::service {

using nlohmann::json;

json parseBody(std::string_view body, int maxDepth) {
    bool tooDeep = false;
    json::parser_callback_t limitDepth = [&](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) tooDeep = true;
        return !tooDeep;
    };
    json value = json::parse(body.begin(), body.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep) throw WireError("body nested too deeply");
    if (value.is_discarded()) throw WireError("body is not JSON");
    return value;
}

std::optional<std::int64_t> asInteger(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

namespace {

const json& field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) throw WireError(std::string("missing \"") + key + "\"");
    return *it;
}

const json* optionalField(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* type) {
    throw WireError(std::string("\"") + key + "\" must be " + type);
}

} // namespace

const json& requireObject(const json& value, std::string_view what) {
    if (!value.is_object()) throw WireError(std::string(what) + " must be an object");
    return value;
}

const json& requireArray(const json& obj, const char* key) {
    const json& v = field(obj, key);
    if (!v.is_array()) wrongType(key, "an array");
    return v;
}

std::string requireText(const json& obj, const char* key) {
    const json& v = field(obj, key);
    if (!v.is_string()) wrongType(key, "a string");
    return v.get<std::string>();
}

std::optional<std::string> optionalText(const json& obj, const char* key) {
    const json* v = optionalField(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(key, "a string or null");
    return v->get<std::string>();
}

std::int64_t requireInteger(const json& obj, const char* key) {
    auto n = asInteger(field(obj, key));
    if (!n) wrongType(key, "an integer");
    return *n;
}

std::optional<std::int64_t> optionalInteger(const json& obj, const char* key) {
    const json* v = optionalField(obj, key);
    if (!v) return std::nullopt;
    auto n = asInteger(*v);
    if (!n) wrongType(key, "an integer or null");
    return n;
}

double requireNumber(const json& obj, const char* key) {
    const json& v = field(obj, key);
    if (!v.is_number()) wrongType(key, "a number");
    return v.get<double>();
}

} // namespace vesko::service
