#pragma once
// One item of a curated lesson: the card it becomes in the deck. Decoded from the lesson feed;
// the study store turns a lesson's items into cards.

#include <cstdint>
#include <optional>
#include <string>

namespace vesko {

struct LessonItem {
    std::string uid;   // the identity of the item's card in the deck
    std::string front; // the Hán text of the card's front
    std::optional<std::string> am;
    std::optional<std::string> gloss;
    std::optional<std::int64_t> ord; // decoded only; items keep the feed's order

    friend bool operator==(const LessonItem&, const LessonItem&) = default;
};

} // namespace vesko
