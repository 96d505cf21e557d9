/*
 * Decodes sync requests from JSON and encodes sync replies to it. Decoding relies on the strict
 * field readers, so the first missing or mistyped field throws a WireError and no request comes
 * back. The encoders are templates over their output: with a std::string they write the text, with
 * a Length they only count its bytes. SyncStore adds up those counts to keep a reply within its
 * budget, so sizes and text must keep coming from the same functions.
 */
#include "SyncWire.h"

#include "JsonFields.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vesko::service {

using nlohmann::json;

namespace {

// Checks presence and type only. An empty uid or front passes here, and SyncStore::sync skips such
// a card later. For the optional texts, a missing key and a null both become an empty optional.
SyncCard decodeCard(const json& value) {
    const json& o = requireObject(value, "a card");
    SyncCard c;
    c.uid = requireText(o, "uid");
    c.front = requireText(o, "front");
    c.am = optionalText(o, "am");
    c.gloss = optionalText(o, "gloss");
    c.source = optionalText(o, "source");
    c.stability = requireNumber(o, "stability");
    c.difficulty = requireNumber(o, "difficulty");
    c.reps = requireInteger(o, "reps");
    c.lapses = requireInteger(o, "lapses");
    c.state = optionalText(o, "state");
    c.due = requireInteger(o, "due");
    c.lastDay = requireInteger(o, "last_day");
    c.suspended = requireInteger(o, "suspended");
    c.updatedAt = requireInteger(o, "updated_at");
    return c;
}

SyncLog decodeLog(const json& value) {
    const json& o = requireObject(value, "a log");
    SyncLog l;
    l.logId = requireText(o, "log_id");
    l.cardUid = requireText(o, "card_uid");
    l.ts = requireInteger(o, "ts");
    l.day = requireInteger(o, "day");
    l.rating = requireInteger(o, "rating");
    l.elapsed = requireInteger(o, "elapsed");
    l.interval = requireInteger(o, "interval");
    return l;
}

} // namespace

SyncRequest decodeSyncRequest(std::string_view body) {
    json root = parseBody(body);
    requireObject(root, "the body");
    SyncRequest r;
    r.deviceId = requireText(root, "device_id");
    r.since = requireInteger(root, "since");
    r.storeId = optionalText(root, "store_id");
    // One bad card or log throws out of the loop and rejects the whole request, so a batch is
    // never taken in part.
    for (const json& c : requireArray(root, "cards"))
        r.cards.push_back(decodeCard(c));
    for (const json& l : requireArray(root, "logs"))
        r.logs.push_back(decodeLog(l));
    return r;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t utf8Length(std::string_view s) {
    // Needs a non-empty view, since the first byte is read before any size check.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // E0 9F BF would be an overlong U+07FF, which fits in two bytes.
        if (b0 == 0xE0) lo = 0xA0;
        // ED A0 80 would be the surrogate U+D800.
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // F0 8F BF BF would be an overlong U+FFFF, which fits in three bytes.
        if (b0 == 0xF0) lo = 0x90;
        // F4 90 80 80 would be U+110000, one past the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Only the second byte has the narrowed range; later ones take the full 80 to BF.
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

// Takes the place of the output text where only the length of the JSON is wanted, so that
// the length comes from the very code that writes it.
struct Length {
    std::size_t n = 0;
    Length& operator+=(char) {
        ++n;
        return *this;
    }
    Length& operator+=(std::string_view text) {
        n += text.size();
        return *this;
    }
    // Has the shape of std::string::append(pointer, count), so the templates compile against
    // either output.
    void append(const char*, std::size_t count) { n += count; }
};

// Writes a quoted JSON string that is valid UTF-8 whatever bytes come in. Each pass of the outer
// loop either copies a run or consumes exactly one byte, so it always ends.
template <typename Out> void appendText(Out& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!s.empty()) {
        // The longest run that goes as it is: printable ASCII but the quote and the backslash,
        // and well-formed UTF-8.
        std::size_t run = 0;
        while (run < s.size()) {
            const auto b = static_cast<unsigned char>(s[run]);
            if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
                ++run;
            } else if (std::size_t n = b >= 0x80 ? utf8Length(s.substr(run)) : 0) {
                run += n;
            } else {
                break;
            }
        }
        if (run > 0) {
            out.append(s.data(), run);
            s.remove_prefix(run);
            continue;
        }
        const auto c = static_cast<unsigned char>(s[0]);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            // Bad bytes are replaced one at a time, three bytes out for one in. A text cut off
            // after E4 BD ends in two replacement characters, because neither byte starts a
            // complete sequence.
            out += "\xEF\xBF\xBD"; // U+FFFD for the bad byte
        }
        s.remove_prefix(1);
    }
    out += '"';
}

template <typename Out> void appendOptionalText(Out& out, const std::optional<std::string>& s) {
    if (s)
        appendText(out, *s);
    else
        out += "null";
}

template <typename Out> void appendInteger(Out& out, std::int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion can't run
    // out of room and ec needs no check.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

// The shortest text that reads back as the same double; a whole number keeps a ".0" so that it
// still reads as a number with a fraction, as the service has always written it.
template <typename Out> void appendNumber(Out& out, double v) {
    // JSON has no spelling for NaN or the infinities.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    // 3 becomes "3.0", while "2.5" and "1e+30" already show a fraction or an exponent and stay as
    // they are.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// The key is written without escaping, so it must be plain text with no quote, backslash or
// control character.
template <typename Out> void appendKey(Out& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

// Writes every key each time, with null for an absent optional. The key names must stay the ones
// decodeCard reads, and whatever is added here is counted by encodedSize as well.
template <typename Out> void appendCard(Out& out, const SyncCard& c) {
    out += '{';
    appendKey(out, "uid");
    appendText(out, c.uid);
    out += ',';
    appendKey(out, "front");
    appendText(out, c.front);
    out += ',';
    appendKey(out, "am");
    appendOptionalText(out, c.am);
    out += ',';
    appendKey(out, "gloss");
    appendOptionalText(out, c.gloss);
    out += ',';
    appendKey(out, "source");
    appendOptionalText(out, c.source);
    out += ',';
    appendKey(out, "stability");
    appendNumber(out, c.stability);
    out += ',';
    appendKey(out, "difficulty");
    appendNumber(out, c.difficulty);
    out += ',';
    appendKey(out, "reps");
    appendInteger(out, c.reps);
    out += ',';
    appendKey(out, "lapses");
    appendInteger(out, c.lapses);
    out += ',';
    appendKey(out, "state");
    appendOptionalText(out, c.state);
    out += ',';
    appendKey(out, "due");
    appendInteger(out, c.due);
    out += ',';
    appendKey(out, "last_day");
    appendInteger(out, c.lastDay);
    out += ',';
    appendKey(out, "suspended");
    appendInteger(out, c.suspended);
    out += ',';
    appendKey(out, "updated_at");
    appendInteger(out, c.updatedAt);
    out += '}';
}

template <typename Out> void appendLog(Out& out, const SyncLog& l) {
    out += '{';
    appendKey(out, "log_id");
    appendText(out, l.logId);
    out += ',';
    appendKey(out, "card_uid");
    appendText(out, l.cardUid);
    out += ',';
    appendKey(out, "ts");
    appendInteger(out, l.ts);
    out += ',';
    appendKey(out, "day");
    appendInteger(out, l.day);
    out += ',';
    appendKey(out, "rating");
    appendInteger(out, l.rating);
    out += ',';
    appendKey(out, "elapsed");
    appendInteger(out, l.elapsed);
    out += ',';
    appendKey(out, "interval");
    appendInteger(out, l.interval);
    out += '}';
}

} // namespace

namespace {

template <typename Out> void appendEnvelopeHead(Out& out, const SyncResponse& r) {
    out += '{';
    appendKey(out, "now");
    appendInteger(out, r.now);
    out += ',';
    appendKey(out, "store_id");
    appendText(out, r.storeId);
    out += ',';
    appendKey(out, "cards");
    out += '[';
}

// Shared by encodedEnvelopeSize and encodeSyncResponse, so the counted and the written punctuation
// stay equal.
constexpr std::string_view kBetweenLists = "],\"logs\":[";
constexpr std::string_view kEnvelopeTail = "]}";

} // namespace

std::size_t encodedSize(const SyncCard& card) {
    Length length;
    appendCard(length, card);
    return length.n;
}

std::size_t encodedSize(const SyncLog& log) {
    Length length;
    appendLog(length, log);
    return length.n;
}

// Counts the reply without its records; the caller adds each record plus one byte for a comma.
// That is one byte too many per non-empty list, as three cards need only two commas.
// SyncStore::sync calls this while `now` holds its highest value, and cutting the reply short only
// lowers it, so the count doesn't fall below the text's real length.
std::size_t encodedEnvelopeSize(const SyncResponse& r) {
    Length length;
    appendEnvelopeHead(length, r);
    return length.n + kBetweenLists.size() + kEnvelopeTail.size();
}

std::string encodeSyncResponse(const SyncResponse& r) {
    std::string out;
    // Only an estimate to save reallocations: 10 cards and 5 logs reserve 64 + 3200 + 800 = 4064
    // bytes, and longer texts simply make the string grow.
    out.reserve(64 + r.cards.size() * 320 + r.logs.size() * 160);
    appendEnvelopeHead(out, r);
    for (std::size_t i = 0; i < r.cards.size(); ++i) {
        if (i) out += ',';
        appendCard(out, r.cards[i]);
    }
    out += kBetweenLists;
    for (std::size_t i = 0; i < r.logs.size(); ++i) {
        if (i) out += ',';
        appendLog(out, r.logs[i]);
    }
    out += kEnvelopeTail;
    return out;
}

} // namespace vesko::service
