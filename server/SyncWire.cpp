#include "SyncWire.h"

#include "JsonFields.h"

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

json optionalJson(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

} // namespace

SyncRequest decodeSyncRequest(std::string_view body) {
    json root = parseBody(body);
    requireObject(root, "the body");
    SyncRequest r;
    r.deviceId = requireText(root, "device_id");
    r.since = requireInteger(root, "since");
    for (const json& c : requireArray(root, "cards"))
        r.cards.push_back(decodeCard(c));
    for (const json& l : requireArray(root, "logs"))
        r.logs.push_back(decodeLog(l));
    return r;
}

json encodeSyncCard(const SyncCard& c) {
    return json{{"uid", c.uid},
                {"front", c.front},
                {"am", optionalJson(c.am)},
                {"gloss", optionalJson(c.gloss)},
                {"source", optionalJson(c.source)},
                {"stability", c.stability},
                {"difficulty", c.difficulty},
                {"reps", c.reps},
                {"lapses", c.lapses},
                {"state", optionalJson(c.state)},
                {"due", c.due},
                {"last_day", c.lastDay},
                {"suspended", c.suspended},
                {"updated_at", c.updatedAt}};
}

json encodeSyncLog(const SyncLog& l) {
    return json{{"log_id", l.logId},     {"card_uid", l.cardUid}, {"ts", l.ts},
                {"day", l.day},          {"rating", l.rating},    {"elapsed", l.elapsed},
                {"interval", l.interval}};
}

std::string encodeSyncResponse(const SyncResponse& r) {
    json cards = json::array();
    for (const auto& c : r.cards)
        cards.push_back(encodeSyncCard(c));
    json logs = json::array();
    for (const auto& l : r.logs)
        logs.push_back(encodeSyncLog(l));
    return json{{"now", r.now}, {"cards", std::move(cards)}, {"logs", std::move(logs)}}.dump();
}

} // namespace vesko::service
