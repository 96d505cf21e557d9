#include "SyncWire.h"

#include "JsonFields.h"

#include <charconv>
#include <cmath>

namespace vesko::service {

using nlohmann::json;

namespace {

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
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

void appendText(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s[0]);
        std::size_t used = 1;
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
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (std::size_t n = utf8Length(s)) {
            out.append(s.data(), n);
            used = n;
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD for the bad byte
        }
        s.remove_prefix(used);
    }
    out += '"';
}

void appendOptionalText(std::string& out, const std::optional<std::string>& s) {
    if (s)
        appendText(out, *s);
    else
        out += "null";
}

void appendInteger(std::string& out, std::int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

// The shortest text that reads back as the same double; a whole number keeps a ".0" so that it
// still reads as a number with a fraction, as the service has always written it.
void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendCard(std::string& out, const SyncCard& c) {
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

void appendLog(std::string& out, const SyncLog& l) {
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

std::string encodeSyncResponse(const SyncResponse& r) {
    std::string out;
    out.reserve(64 + r.cards.size() * 320 + r.logs.size() * 160);
    out += '{';
    appendKey(out, "now");
    appendInteger(out, r.now);
    out += ',';
    appendKey(out, "store_id");
    appendText(out, r.storeId);
    out += ',';
    appendKey(out, "cards");
    out += '[';
    for (std::size_t i = 0; i < r.cards.size(); ++i) {
        if (i) out += ',';
        appendCard(out, r.cards[i]);
    }
    out += "],";
    appendKey(out, "logs");
    out += '[';
    for (std::size_t i = 0; i < r.logs.size(); ++i) {
        if (i) out += ',';
        appendLog(out, r.logs[i]);
    }
    out += "]}";
    return out;
}

} // namespace vesko::service
