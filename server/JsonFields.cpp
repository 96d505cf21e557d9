#include "JsonFields.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vesko::service {

using nlohmann::json;

namespace {

// The integer a number written with a fraction or an exponent stands for ("2.0", "1e3"),
// worked out from its digits, so that nothing is rounded into or out of range; none when it
// has a fractional part or does not fit 64 bits.
std::optional<std::int64_t> exactInteger(std::string_view lexeme) {
    const bool negative = !lexeme.empty() && lexeme.front() == '-';
    if (negative) lexeme.remove_prefix(1);
    std::string digits;
    long long exponent = 0;
    size_t i = 0;
    auto isDigit = [&](size_t at) {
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
    digits.append(static_cast<size_t>(exponent), '0');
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

// Builds the document from the parser's events. Unlike the ready-made builder it sees each
// number as written: a whole number in a fraction's or an exponent's clothing becomes the
// exact integer, and every number left a double is one that no integer field will take.
class DocumentBuilder {
public:
    explicit DocumentBuilder(int maxDepth) : maxDepth_(static_cast<size_t>(maxDepth)) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t& lexeme) {
        if (auto whole = exactInteger(lexeme)) return put(*whole);
        return put(value);
    }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& key) {
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    bool tooDeep() const { return tooDeep_; }
    json take() { return std::move(root_); }

private:
    json* put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool open(json container) {
        if (open_.size() >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        // Only the innermost open container grows, so pointers to the outer ones hold.
        open_.push_back(put(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    size_t maxDepth_;
    bool tooDeep_ = false;
    json root_;
    std::vector<json*> open_;
    std::string key_;
};

} // namespace

json parseBody(std::string_view body, int maxDepth) {
    // The parser takes a NUL for the end of its input, so whatever follows one would go
    // unread; no JSON text holds a raw NUL anywhere.
    if (body.find('\0') != std::string_view::npos) throw WireError("body is not JSON");
    DocumentBuilder builder(maxDepth);
    const bool ok = json::sax_parse(body.begin(), body.end(), &builder, json::input_format_t::json,
                                    /*strict=*/true);
    if (builder.tooDeep()) throw WireError("body nested too deeply");
    if (!ok) throw WireError("body is not JSON");
    return builder.take();
}

std::optional<std::int64_t> asInteger(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    // parseBody has already made every whole number in range an integer.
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
