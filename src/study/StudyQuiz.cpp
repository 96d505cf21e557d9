// Quiz data: the pool of cards to ask, wrong answers to offer, and the quiz log.

#include "study/StudyStore.h"

#include "study/StudyBind.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

namespace vesko {

std::vector<StudyCard> StudyStore::quizPool(std::int64_t limit) const {
    std::vector<StudyCard> reviewed =
        rows("SELECT id, uid, front, am, gloss, stability, difficulty, reps, lapses, due\n"
             "FROM card WHERE suspended=0 AND reps>0 AND am!='' ORDER BY due LIMIT ?",
             {limit});
    if (reviewed.size() >= 4) return reviewed;
    // Too few reviewed cards for a multiple choice: new cards fill the pool.
    return rows("SELECT id, uid, front, am, gloss, stability, difficulty, reps, lapses, due\n"
                "FROM card WHERE suspended=0 AND am!='' ORDER BY freq_rank LIMIT ?",
                {limit});
}

namespace {

// SQLite's own generator, the one behind RANDOM().
struct SqliteRandom {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() {
        result_type value = 0;
        sqlite3_randomness(sizeof value, &value);
        return value;
    }
};

} // namespace

std::vector<std::string> StudyStore::randomTexts(std::string_view fullStatement,
                                                 std::string_view pointStatement,
                                                 std::string_view exclude,
                                                 std::int64_t limit) const {
    // The full statement shuffles every eligible card to keep a few. The same sample, a
    // uniformly random choice of `limit` distinct eligible cards in random order, comes from
    // drawing row ids uniformly between the smallest and the largest and keeping the draws
    // that hit an eligible card not drawn before: every eligible card is as likely as any
    // other at every step. When that does not fill the sample within a few times `limit`
    // draws (gaps in the ids, few eligible cards, fewer than `limit` of them), the full
    // statement answers instead; its answer has the same distribution, so the mixture does
    // too.
    constexpr std::int64_t kMaxSampled = 64;
    if (limit < 1 || limit > kMaxSampled) return texts(fullStatement, exclude, limit);

    std::int64_t lo = 0, hi = 0;
    {
        sql::Statement st(db_, "SELECT (SELECT MIN(id) FROM card), (SELECT MAX(id) FROM card)");
        if (!st.step() || st.isNull(0)) return texts(fullStatement, exclude, limit);
        lo = st.int64(0);
        hi = st.int64(1);
    }
    const auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    std::uniform_int_distribution<std::uint64_t> pick(0, span);
    SqliteRandom random;

    sql::Statement point(db_, pointStatement);
    if (!point.ok()) return texts(fullStatement, exclude, limit);
    std::vector<std::int64_t> drawn;
    std::vector<std::string> out;
    for (std::int64_t tries = 8 * limit + 32; tries > 0 && std::ssize(out) < limit; --tries) {
        const auto id = static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + pick(random));
        if (std::find(drawn.begin(), drawn.end(), id) != drawn.end()) continue;
        point.reset();
        point.bind(1, id).bind(2, study_detail::nonNull(exclude));
        if (!point.step()) continue;
        drawn.push_back(id);
        out.push_back(point.textOr(0));
    }
    if (std::ssize(out) < limit) return texts(fullStatement, exclude, limit);
    return out;
}

std::vector<std::string> StudyStore::distractorReadings(std::string_view exclude,
                                                        std::int64_t count) const {
    return randomTexts("SELECT am FROM card WHERE uid!=? AND am!='' ORDER BY RANDOM() LIMIT ?",
                       "SELECT am FROM card WHERE id=? AND uid!=? AND am!=''", exclude,
                       study_detail::satMul3(count));
}

std::vector<std::string> StudyStore::distractorFronts(std::string_view exclude,
                                                      std::int64_t count) const {
    return randomTexts("SELECT front FROM card WHERE uid!=? AND LENGTH(front)<=4 ORDER BY "
                       "RANDOM() LIMIT ?",
                       "SELECT front FROM card WHERE id=? AND uid!=? AND LENGTH(front)<=4", exclude,
                       study_detail::satMul3(count));
}

void StudyStore::recordQuiz(std::string_view cardUid, QuizMode mode, bool correct, std::int64_t ms,
                            std::int64_t today) {
    const std::int64_t t = now();
    sql::Statement st(db_, "INSERT INTO quiz_log (card_uid, mode, ts, day, correct, ms)\n"
                           "VALUES (?,?,?,?,?,?)");
    st.bind(1, study_detail::nonNull(cardUid))
        .bind(2, rawValue(mode))
        .bind(3, t)
        .bind(4, today)
        .bind(5, std::int64_t{correct ? 1 : 0})
        .bind(6, ms)
        .run();
}

} // namespace vesko
