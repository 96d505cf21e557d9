#pragma once
// Client of the web service's curated lesson feed: one GET per call, decoded all or nothing.
// Every failure (transfer, status other than 200, a body that breaks any rule of the feed) gives
// the same empty list.

#include "study/LessonItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// One lesson of the feed. Field names are the feed's keys.
struct Lesson {
    std::int64_t id = 0;
    std::optional<std::string> slug;
    std::string title;
    std::optional<std::string> han_label;
    std::optional<std::int64_t> tier; // absent, 0 or negative: the basic group
    std::optional<std::int64_t> ord;
    std::optional<std::string> kind; // "term": a lesson of words
    std::vector<LessonItem> items;

    friend bool operator==(const Lesson&, const Lesson&) = default;
};

class LessonsService {
public:
    using Completion = std::function<void(std::vector<Lesson>)>;

    // Fetches the feed; `done` runs once on the main thread with the lessons in feed order, or
    // an empty list for any failure.
    static void fetch(Completion done);

    // The same request, telling a failure (none) from a feed that holds no lessons (empty).
    using OutcomeCompletion = std::function<void(std::optional<std::vector<Lesson>>)>;
    static void fetchOutcome(OutcomeCompletion done);

    // The lessons of a feed body, or none when anything in it breaks the feed's rules.
    static std::optional<std::vector<Lesson>> decodeFeed(std::string_view body);
};

} // namespace vesko
