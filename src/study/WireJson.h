#pragma once
// Strict reading of the web service's JSON records: a required key must be present, not null
// and of its type; an optional key may be missing or null; a key of another type is an error;
// integers are whole numbers within the 64-bit signed range, taken from their digits; keys a
// record does not define are ignored. A decoder throws WireError at the first fault and its
// caller turns that into "the whole reply is unusable".

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko::wire {

using Json = nlohmann::json;

struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The integer that a number written with a fraction or an exponent stands for ("2.0", "1e3"),
// worked out from its digits, so that nothing is rounded into or out of range (as a double,
// -9223372036854775809 would pass for -9223372036854775808); none when it has a fractional
// part or does not fit 64 bits. The service reads its requests the same way.
inline std::optional<std::int64_t> exactInteger(std::string_view lexeme) {
    const bool negative = !lexeme.empty() && lexeme.front() == '-';
    if (negative) lexeme.remove_prefix(1);
    std::string digits;
    long long exponent = 0;
    std::size_t i = 0;
    auto isDigit = [&](std::size_t at) {
        return at < lexeme.size() && lexeme[at] >= '0' && lexeme[at] <= '9';
    };
    for (; isDigit(i); ++i)
        digits += lexeme[i];
    if (i < lexeme.size() && lexeme[i] == '.') {
        for (++i; isDigit(i); ++i) {
            digits += lexeme[i];
            --exponent;
        }
    }
    if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-'))
            negativeExponent = lexeme[i++] == '-';
        long long e = 0;
        for (; isDigit(i); ++i)
            e = std::min(e * 10 + (lexeme[i] - '0'), 1'000'000'000LL); // far past any fit
        exponent += negativeExponent ? -e : e;
    }
    if (i != lexeme.size()) return std::nullopt;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) return 0;
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || static_cast<long long>(digits.size()) + exponent > 19) return std::nullopt;
    digits.append(static_cast<std::size_t>(exponent), '0');
    std::uint64_t magnitude = 0;
    for (char d : digits) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMax + 1) return std::nullopt;
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

namespace detail {

// Builds the document from the parser's events, like the ready-made builder, except that it
// sees each number as written: a whole number in a fraction's or an exponent's clothing
// becomes the exact integer, and every number left a double is one no integer field takes.
class DocumentBuilder {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& lexeme) {
        if (auto whole = exactInteger(lexeme)) return put(*whole);
        return put(value);
    }
    bool string(Json::string_t& value) { return put(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t& key) {
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

    Json take() { return std::move(root_); }

private:
    Json* place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        // Only the innermost open container grows, so pointers to the outer ones hold.
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Json*> open_;
    std::string key_;
};

} // namespace detail

// The parsed body, or none when it is not JSON (invalid UTF-8 included) or anything follows
// the value. The parser takes a NUL for the end of its input, so a body holding one is
// refused outright: no JSON text holds a raw NUL anywhere.
inline std::optional<Json> parse(std::string_view body) {
    if (body.find('\0') != std::string_view::npos) return std::nullopt;
    detail::DocumentBuilder builder;
    if (!Json::sax_parse(body.begin(), body.end(), &builder, Json::input_format_t::json,
                         /*strict=*/true))
        return std::nullopt;
    return builder.take();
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

// `parse` has made every whole number within the range an integer; a double left in the
// document is a fraction or out of range.
inline std::int64_t asInteger(const Json& value, const char* key) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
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
