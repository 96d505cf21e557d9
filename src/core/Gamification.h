#pragma once
// The fixed rules of the learning profile: what each study act is worth in XP, how XP maps to a
// level and a scholar rank, which badges exist, and the quiz modes. Constants and pure functions
// only; every text is Vietnamese (with CJK titles) and never follows the UI language.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

struct XP {
    static constexpr std::int64_t review = 10;     // each review in the review log
    static constexpr std::int64_t goodBonus = 5;   // extra for a review graded good or easy
    static constexpr std::int64_t learned = 15;    // each distinct card reviewed at least once
    static constexpr std::int64_t quizCorrect = 2; // each correct quiz answer
};

class LevelSystem {
public:
    struct Rank {
        std::int64_t minLevel = 1;
        std::string han;  // CJK title
        std::string name; // Vietnamese title

        friend bool operator==(const Rank&, const Rank&) = default;
    };

    struct Progress {
        std::int64_t into = 0; // XP gained within the level
        std::int64_t span = 1; // XP from this level to the next
        double fraction = 0;   // into / span, at most 1

        friend bool operator==(const Progress&, const Progress&) = default;
    };

    // The twelve ranks in ascending minLevel.
    static const std::vector<Rank>& ranks();

    // 50 (L - 1) L with L = max(level, 1); saturates at the largest 64-bit value where the
    // product would not fit.
    static std::int64_t xpToReach(std::int64_t level);
    // 1 below 1 XP, else the largest level whose xpToReach is at most the XP.
    static std::int64_t level(std::int64_t forXP);
    static Progress progress(std::int64_t forXP);
    // The last rank whose minLevel is at most the level; the first rank when none is.
    static const Rank& rank(std::int64_t forLevel);
};

struct BadgeDef {
    std::string code;   // identity of the badge, as stored
    std::string han;    // CJK title
    std::string name;   // Vietnamese title
    std::string detail; // Vietnamese condition, shown as a tooltip

    const std::string& id() const { return code; }

    friend bool operator==(const BadgeDef&, const BadgeDef&) = default;
};

struct Badges {
    static constexpr std::array<std::int64_t, 5> streakDays{3, 7, 30, 100, 365};
    static constexpr std::array<std::int64_t, 3> learnedCounts{100, 500, 1000};
    static constexpr std::array<std::int64_t, 2> masteredCounts{50, 200};

    // The thirteen badges in display order, built once on first use.
    static const std::vector<BadgeDef>& all();
};

enum class QuizMode { amFromHan, hanFromAm, typeAm };

inline constexpr std::array<QuizMode, 3> allQuizModes{QuizMode::amFromHan, QuizMode::hanFromAm,
                                                      QuizMode::typeAm};

// The stored text: the case name.
constexpr std::string_view rawValue(QuizMode mode) {
    switch (mode) {
    case QuizMode::amFromHan:
        return "amFromHan";
    case QuizMode::hanFromAm:
        return "hanFromAm";
    case QuizMode::typeAm:
        return "typeAm";
    }
    return {};
}

// One of the three case names gives the mode; any other text gives none.
template <class E>
requires std::same_as<E, QuizMode>
constexpr std::optional<QuizMode> fromRaw(std::string_view raw) {
    for (QuizMode mode : allQuizModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

// The Vietnamese title shown on the mode's button.
constexpr std::string_view title(QuizMode mode) {
    switch (mode) {
    case QuizMode::amFromHan:
        return "Trắc nghiệm âm";
    case QuizMode::hanFromAm:
        return "Nhớ mặt chữ";
    case QuizMode::typeAm:
        return "Gõ âm";
    }
    return {};
}

} // namespace vesko
