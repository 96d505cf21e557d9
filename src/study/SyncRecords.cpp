#include "study/SyncRecords.h"

#include "study/WireJson.h"

#include <cmath>

namespace vesko {

namespace {

using wire::Json;

Json encodeCard(const SyncCard& c) {
    if (!std::isfinite(c.stability) || !std::isfinite(c.difficulty))
        throw wire::WireError("number not finite");
    return Json{{"uid", c.uid},
                {"front", c.front},
                {"am", c.am.value_or("")},
                {"gloss", c.gloss.value_or("")},
                {"source", c.source.value_or("")},
                {"stability", c.stability},
                {"difficulty", c.difficulty},
                {"reps", c.reps},
                {"lapses", c.lapses},
                {"state", c.state.value_or("")},
                {"due", c.due},
                {"last_day", c.lastDay},
                {"suspended", c.suspended},
                {"updated_at", c.updatedAt}};
}

Json encodeLog(const SyncLog& l) {
    return Json{{"log_id", l.logId},     {"card_uid", l.cardUid}, {"ts", l.ts},
                {"day", l.day},          {"rating", l.rating},    {"elapsed", l.elapsed},
                {"interval", l.interval}};
}

SyncCard decodeCard(const Json& j) {
    using namespace wire;
    SyncCard c;
    c.uid = requiredText(j, "uid");
    c.front = requiredText(j, "front");
    c.am = optionalText(j, "am");
    c.gloss = optionalText(j, "gloss");
    c.source = optionalText(j, "source");
    c.stability = requiredNumber(j, "stability");
    c.difficulty = requiredNumber(j, "difficulty");
    c.reps = requiredInteger(j, "reps");
    c.lapses = requiredInteger(j, "lapses");
    c.state = optionalText(j, "state");
    c.due = requiredInteger(j, "due");
    c.lastDay = requiredInteger(j, "last_day");
    c.suspended = requiredInteger(j, "suspended");
    c.updatedAt = requiredInteger(j, "updated_at");
    return c;
}

SyncLog decodeLog(const Json& j) {
    using namespace wire;
    SyncLog l;
    l.logId = requiredText(j, "log_id");
    l.cardUid = requiredText(j, "card_uid");
    l.ts = requiredInteger(j, "ts");
    l.day = requiredInteger(j, "day");
    l.rating = requiredInteger(j, "rating");
    l.elapsed = requiredInteger(j, "elapsed");
    l.interval = requiredInteger(j, "interval");
    l.localId = -1;
    return l;
}

} // namespace

std::optional<std::string> encodeSyncRequest(const SyncRequest& request) {
    try {
        Json cards = Json::array();
        for (const auto& c : request.cards)
            cards.push_back(encodeCard(c));
        Json logs = Json::array();
        for (const auto& l : request.logs)
            logs.push_back(encodeLog(l));
        const Json body{{"device_id", request.deviceId},
                        {"since", request.since},
                        {"cards", std::move(cards)},
                        {"logs", std::move(logs)}};
        return body.dump(); // throws on a text that is not UTF-8
    } catch (const Json::exception&) {
        return std::nullopt;
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
}

std::optional<SyncResponse> decodeSyncResponse(std::string_view body) {
    auto json = wire::parse(body);
    if (!json) return std::nullopt;
    try {
        SyncResponse response;
        response.now = wire::requiredInteger(*json, "now");
        for (const Json& c : wire::requiredArray(*json, "cards"))
            response.cards.push_back(decodeCard(c));
        for (const Json& l : wire::requiredArray(*json, "logs"))
            response.logs.push_back(decodeLog(l));
        return response;
    } catch (const wire::WireError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace vesko
