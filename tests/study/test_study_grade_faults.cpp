// Grading when things go wrong: a process killed in the middle of a grade, and writes that fail.
// A grade is stored whole or not at all, and says which.

#include "../support/TestFileSystem.h"
#include "StudyTestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace vesko::test;

namespace {

void addPlainCards(const std::string& path, int n) {
    auto raw = openRaw(path);
    for (int i = 0; i < n; ++i) {
        sql::Statement st(raw, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                               "added_day) VALUES (?, ?, 'am', '', 'freq', ?, 0)");
        const std::string uid = "c" + std::to_string(i);
        ASSERT_TRUE(st.bind(1, std::string_view(uid))
                        .bind(2, std::string_view(uid))
                        .bind(3, std::int64_t{i})
                        .run());
    }
}

std::optional<StudyCard> cardById(const sql::Connection& raw, std::int64_t id) {
    return rawCardWhere(raw, "id=?", [&](sql::Statement& st) { st.bind(1, id); });
}

// The child's whole life: open the store, say so, then grade cards one after another until it
// is killed. It never returns into the test runner.
[[noreturn]] void gradeUntilKilled(const std::string& path, const TestClock& clock, int ready,
                                   int cards, int round) {
    try {
        StudyStore store(path, clock.dayClock());
        auto raw = openRaw(path);
        if (::write(ready, "x", 1) != 1) std::_Exit(3);
        for (int i = round;; ++i) {
            auto card = cardById(raw, 1 + (i * 7) % cards);
            if (!card) std::_Exit(4);
            store.grade(*card, i % 4 == 0 ? Rating::again : Rating::good, kDayMarch10);
        }
    } catch (...) {
        std::_Exit(2);
    }
}

// Everything a grade writes, as one text to compare.
std::string gradeState(const sql::Connection& raw) {
    std::string out;
    sql::Statement cards(raw,
                         "SELECT uid || ':' || reps || ':' || stability || ':' || state || ':' "
                         "|| due || ':' || last_day || ':' || updated_at FROM card ORDER BY id");
    while (cards.step())
        out += cards.textOr(0) + "\n";
    sql::Statement logs(raw, "SELECT COUNT(*) FROM review_log");
    out += "logs " + std::to_string(logs.step() ? logs.int64(0) : -1) + "\n";
    sql::Statement cfg(raw, "SELECT k || '=' || v FROM cfg ORDER BY k");
    while (cfg.step())
        out += cfg.textOr(0) + "\n";
    return out;
}

} // namespace

// Each child grades in a loop and is killed a few milliseconds after it opened the store, so the
// kills land at every point of a grade. Afterwards every card's review count matches its logs,
// and the new-card counter matches the cards introduced.
TEST(GradeCrash, AKillMidGradeNeverLeavesACardMovedWithoutItsLog) {
    TempDir dir;
    const std::string path = dir.file("study.sqlite");
    TestClock clock{kNoonMarch10};
    constexpr int kCards = 40;
    constexpr int kKills = 300;
    {
        StudyStore store(path, clock.dayClock());
        addPlainCards(path, kCards);
    }
    std::mt19937 random(20240310);
    std::uniform_int_distribution<int> delayUs(0, 8000);
    int killedWhileGrading = 0;
    for (int round = 0; round < kKills; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            gradeUntilKilled(path, clock, ready[1], kCards, round);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool opened = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (opened) std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        if (opened) ++killedWhileGrading;
    }
    EXPECT_EQ(killedWhileGrading, kKills);

    StudyStore reopened(path, clock.dayClock());
    auto raw = openRaw(path);
    const std::int64_t logs = queryInt(raw, "SELECT COUNT(*) FROM review_log");
    EXPECT_GE(logs, kKills) << "too few grades happened for the kills to mean anything";
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card c WHERE reps <> "
                            "(SELECT COUNT(*) FROM review_log l WHERE l.card_uid = c.uid)"),
              0);
    EXPECT_EQ(queryInt(raw, "SELECT SUM(reps) FROM card"), logs);
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='new_count'"),
              std::to_string(queryInt(raw, "SELECT COUNT(*) FROM card WHERE reps > 0")));
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='best_streak'"), "1");
}

// A grade that cannot be stored leaves the file as it was and says so; once the fault is gone
// the same grade goes through.
TEST(GradeFailure, AGradeThatCannotBeStoredChangesNothingAndSaysSo) {
    installTestFileSystem();
    struct Case {
        const char* name;
        const char* breakIt; // SQL run on the file before grading, or null for a full disk
        const char* mendIt;
    };
    const Case cases[] = {
        {"the disk is full", nullptr, nullptr},
        {"the card cannot be written",
         "CREATE TRIGGER no_card BEFORE UPDATE ON card BEGIN SELECT RAISE(ABORT, 'no'); END",
         "DROP TRIGGER no_card"},
        {"the review log cannot be written",
         "CREATE TRIGGER no_log BEFORE INSERT ON review_log BEGIN SELECT RAISE(ABORT, 'no'); END",
         "DROP TRIGGER no_log"},
        {"the last counter cannot be written",
         "CREATE TRIGGER no_best BEFORE INSERT ON cfg WHEN NEW.k = 'best_streak' "
         "BEGIN SELECT RAISE(ABORT, 'no'); END",
         "DROP TRIGGER no_best"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("study.sqlite");
        TestClock clock{kNoonMarch10};
        StudyStore store(path, clock.dayClock());
        addPlainCards(path, 2);
        auto raw = openRaw(path);
        const StudyCard card = *cardById(raw, 1);
        const std::string before = gradeState(raw);
        {
            std::optional<WritesFail> full;
            if (c.breakIt) {
                ASSERT_TRUE(raw.exec(c.breakIt));
            } else {
                full.emplace();
            }
            EXPECT_FALSE(store.grade(card, Rating::good, kDayMarch10));
            EXPECT_FALSE(store.grade(card, Rating::again, kDayMarch10));
        }
        EXPECT_EQ(gradeState(raw), before);
        EXPECT_EQ(store.summary(kDayMarch10), (StudySummary{0, 2, 0, 2, 0, 0, 0}));

        if (c.mendIt) {
            ASSERT_TRUE(raw.exec(c.mendIt));
        }
        EXPECT_TRUE(store.grade(card, Rating::good, kDayMarch10));
        EXPECT_EQ(store.summary(kDayMarch10), (StudySummary{0, 1, 1, 2, 1, 1, 1}));
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log"), 1);
    }
}
