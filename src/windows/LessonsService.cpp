/*
 * Requests the lesson feed through the shared WebClient and turns its JSON body into Lesson
 * values. fetch() wraps fetchOutcome(), which passes a received body to decodeFeed(); that in turn
 * builds lessons and their items with the two local decoders. Failure travels as nullopt until
 * fetch() flattens it into an empty list.
 */
#include "windows/LessonsService.h"

#include "platform/Logging.h"
#include "platform/web/WebClient.h"
#include "study/WireJson.h"

#include <QTimer>

namespace vesko {

namespace {

using wire::Json;

LessonItem decodeItem(const Json& j) {
    LessonItem item;
    item.uid = wire::requiredText(j, "uid");
    item.front = wire::requiredText(j, "front");
    item.am = wire::optionalText(j, "am");
    item.gloss = wire::optionalText(j, "gloss");
    item.ord = wire::optionalInteger(j, "ord");
    return item;
}

// An error in one item escapes through here to decodeFeed(), so no partly filled lesson is kept.
Lesson decodeLesson(const Json& j) {
    Lesson lesson;
    lesson.id = wire::requiredInteger(j, "id");
    lesson.slug = wire::optionalText(j, "slug");
    lesson.title = wire::requiredText(j, "title");
    lesson.han_label = wire::optionalText(j, "han_label");
    lesson.tier = wire::optionalInteger(j, "tier");
    lesson.ord = wire::optionalInteger(j, "ord");
    lesson.kind = wire::optionalText(j, "kind");
    for (const Json& item : wire::requiredArray(j, "items"))
        lesson.items.push_back(decodeItem(item));
    return lesson;
}

} // namespace

std::optional<std::vector<Lesson>> LessonsService::decodeFeed(std::string_view body) {
    auto json = wire::parse(body);
    if (!json) {
        qCWarning(lcWeb, "lesson feed: the body (%zu bytes) is not JSON", body.size());
        return std::nullopt;
    }
    // One bad entry discards the lessons decoded before it: if the second of three has no title,
    // the result is nullopt, not one lesson. An empty "lessons" array still gives an engaged,
    // empty vector.
    try {
        std::vector<Lesson> lessons;
        for (const Json& lesson : wire::requiredArray(*json, "lessons"))
            lessons.push_back(decodeLesson(lesson));
        return lessons;
    } catch (const wire::WireError& error) {
        // The error names a key, never a value.
        qCWarning(lcWeb, "lesson feed: %s", error.what());
        return std::nullopt;
    } catch (const Json::exception& error) {
        // Only the library's error number is logged, not its message text.
        qCWarning(lcWeb, "lesson feed: a value of the wrong kind (JSON error %d)", error.id);
        return std::nullopt;
    }
}

void LessonsService::fetch(Completion done) {
    fetchOutcome([done = std::move(done)](std::optional<std::vector<Lesson>> lessons) {
        done(lessons ? std::move(*lessons) : std::vector<Lesson>{});
    });
}

void LessonsService::fetchOutcome(OutcomeCompletion done) {
    WebClient& client = WebClient::shared();
    auto request = client.get(WebClient::Endpoint::lessons);
    if (!request) {
        // Deferred to the event loop, so the callback does not run inside the caller's own call.
        QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    client.send(*request, std::nullopt, [done = std::move(done)](std::optional<QByteArray> body) {
        if (!body) return done(std::nullopt);
        // The view borrows the bytes of body, which outlives this synchronous decode.
        done(decodeFeed(std::string_view(body->constData(), static_cast<size_t>(body->size()))));
    });
}

} // namespace vesko
