// Quiz data: the pool of cards to ask, wrong answers to offer, and the quiz log.

#include "study/StudyStore.h"

#include "study/StudyBind.h"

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

std::vector<std::string> StudyStore::distractorReadings(std::string_view exclude,
                                                        std::int64_t count) const {
    return texts("SELECT am FROM card WHERE uid!=? AND am!='' ORDER BY RANDOM() LIMIT ?", exclude,
                 study_detail::satMul3(count));
}

std::vector<std::string> StudyStore::distractorFronts(std::string_view exclude,
                                                      std::int64_t count) const {
    return texts("SELECT front FROM card WHERE uid!=? AND LENGTH(front)<=4 ORDER BY RANDOM() "
                 "LIMIT ?",
                 exclude, study_detail::satMul3(count));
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
