// Large decks and logs. The queue, the counts of the summary and the profile are defined by the
// store's statements; here they are checked against those statements (and the queue against
// an independent sort) on generated data with odd values in it, before and after writes of
// every kind, with and without the running totals. The quiz's wrong answers must be as random
// as the shuffle of the whole deck that defines them.

#include "StudyTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace vesko::test;

namespace {

// Inserts rows given as SQL literals, a few hundred per statement.
void insertRows(sql::Connection& db, const std::string& head,
                const std::vector<std::string>& rows) {
    ASSERT_TRUE(db.exec("BEGIN"));
    for (std::size_t i = 0; i < rows.size(); i += 400) {
        std::string sqlText = head + " VALUES ";
        for (std::size_t j = i; j < std::min(rows.size(), i + 400); ++j)
            sqlText += (j == i ? "(" : ",(") + rows[j] + ")";
        ASSERT_TRUE(db.exec(sqlText)) << db.errorMessage();
    }
    ASSERT_TRUE(db.exec("COMMIT"));
}

std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ",") + p;
    return out;
}

// A deck and logs as years of use, sync and other programs could leave them: ties in due day
// and rank, suspended cards, NULLs, a real and a text day, reviews of cards no longer in the
// deck, days in the future.
struct Generator {
    std::mt19937 rng{20240310};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    std::string num(std::int64_t v) { return std::to_string(v); }

    std::vector<std::string> cards(int n, std::int64_t today, bool oddValues) {
        std::vector<std::string> rows;
        for (int i = 0; i < n; ++i) {
            const bool reviewed = chance(60);
            const int rank = chance(30) ? i : chance(60) ? 100000 : 50001 + pick(0, 9);
            std::string due = reviewed ? num(today + pick(-60, 40)) : "0";
            if (oddValues && reviewed && chance(1)) due = "NULL";
            if (oddValues && reviewed && chance(1)) due = num(today - 3) + ".5";
            std::string suspended = chance(5) ? "1" : "0";
            if (oddValues && chance(1)) suspended = "NULL";
            std::string am = chance(5) ? "''" : "'am" + num(i) + "'";
            if (oddValues && chance(2)) am = "NULL";
            const double stability = reviewed ? pick(0, 600) / 10.0 : 0.0;
            rows.push_back(
                join({"'u" + num(i) + "'", "'f" + num(i % 7) + "'", am, num(rank),
                      std::to_string(stability), num(reviewed ? pick(1, 9) : 0), due, suspended}));
        }
        return rows;
    }

    std::vector<std::string> logs(int n, int cards, std::int64_t today) {
        std::vector<std::string> rows;
        for (int i = 0; i < n; ++i) {
            std::string uid =
                chance(3) ? "'gone" + num(pick(0, 50)) + "'" : "'u" + num(pick(0, cards - 1)) + "'";
            std::string day = num(today - pick(0, 399));
            if (chance(1)) day = num(today + pick(1, 3));
            if (chance(1)) day = "NULL";
            std::string rating = chance(1) ? "NULL" : num(pick(1, 4));
            std::string elapsed = chance(1) ? "NULL" : num(pick(-1, 30));
            rows.push_back(
                join({uid, num(pick(0, 86399)) + "+86400*" + num(today), day, rating, elapsed}));
        }
        rows.push_back(join({"'u1'", "0", "'x'", "3", "2"}));
        rows.push_back(join({"'u2'", "0", num(today - 2) + ".5", "4", "1"}));
        return rows;
    }

    std::vector<std::string> quizzes(int n, std::int64_t today) {
        std::vector<std::string> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back(join({"'u" + num(pick(0, 99)) + "'", "'typeAm'",
                                 num(today - pick(0, 30)), chance(1) ? "NULL" : num(pick(0, 1))}));
        return rows;
    }
};

// Every figure that the running totals stand in for.
struct Counts {
    std::int64_t dueReviews = 0, newRemaining = 0, learned = 0, total = 0, reviewedToday = 0;
    std::int64_t xpTotal = 0, xpToday = 0, mastered = 0, totalReviews = 0;
    double retention = 0;
    std::vector<std::int64_t> heatmap;
    friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    os << "due " << c.dueReviews << " new " << c.newRemaining << " learned " << c.learned
       << " total " << c.total << " today " << c.reviewedToday << " xp " << c.xpTotal << " xpToday "
       << c.xpToday << " mastered " << c.mastered << " reviews " << c.totalReviews << " retention "
       << c.retention << " heatmap";
    for (auto n : c.heatmap)
        os << ' ' << n;
    return os;
}

Counts fromStore(StudyStore& store, std::int64_t today) {
    const StudySummary s = store.summary(today);
    const ProfileStats p = store.profileStats(today);
    Counts c{s.dueReviews, s.newRemaining, s.learned,      s.total,     s.reviewedToday, p.xpTotal,
             p.xpToday,    p.mastered,     p.totalReviews, p.retention, p.heatmap};
    EXPECT_EQ(p.learned, s.learned);
    EXPECT_EQ(p.total, s.total);
    EXPECT_EQ(store.xpTotal(), p.xpTotal);
    return c;
}

// The same figures through the statements that define them, on a connection of its own.
Counts fromStatements(const sql::Connection& db, std::int64_t today) {
    auto count = [&](const std::string& sqlText) { return queryInt(db, sqlText); };
    const std::string t = std::to_string(today);
    Counts c;
    c.dueReviews = count("SELECT COUNT(*) FROM card WHERE suspended=0 AND reps>0 AND due<=" + t);
    const std::int64_t available = count("SELECT COUNT(*) FROM card WHERE suspended=0 AND reps=0");
    const std::int64_t used =
        count("SELECT IFNULL((SELECT CAST(v AS INTEGER) FROM cfg WHERE k='new_day'), -1)") == today
            ? count("SELECT IFNULL((SELECT CAST(v AS INTEGER) FROM cfg WHERE k='new_count'), 0)")
            : 0;
    c.newRemaining = std::max<std::int64_t>(0, std::min(available, 15 - used));
    c.learned = count("SELECT COUNT(*) FROM card WHERE reps>0");
    c.total = count("SELECT COUNT(*) FROM card");
    c.reviewedToday = count("SELECT COUNT(*) FROM review_log WHERE day=" + t);
    c.xpTotal = 10 * count("SELECT COUNT(*) FROM review_log") +
                5 * count("SELECT COUNT(*) FROM review_log WHERE rating>=3") +
                15 * count("SELECT COUNT(DISTINCT card_uid) FROM review_log") +
                2 * count("SELECT COUNT(*) FROM quiz_log WHERE correct=1");
    c.xpToday = 10 * count("SELECT COUNT(*) FROM review_log WHERE day=" + t) +
                5 * count("SELECT COUNT(*) FROM review_log WHERE day=" + t + " AND rating>=3") +
                2 * count("SELECT COUNT(*) FROM quiz_log WHERE day=" + t + " AND correct=1");
    c.mastered = count("SELECT COUNT(*) FROM card WHERE stability>21");
    const std::int64_t a = count("SELECT COUNT(*) FROM review_log WHERE elapsed>0");
    const std::int64_t g = count("SELECT COUNT(*) FROM review_log WHERE elapsed>0 AND rating>=3");
    c.retention = a < 1 ? -1.0 : static_cast<double>(g) / static_cast<double>(a);
    c.totalReviews = count("SELECT COUNT(*) FROM review_log");
    std::map<std::int64_t, std::int64_t> perDay;
    sql::Statement st(db, "SELECT day, COUNT(*) FROM review_log WHERE day > ? GROUP BY day");
    st.bind(1, today - 90);
    while (st.step())
        perDay[st.int64(0)] = st.int64(1);
    for (std::int64_t d = today - 89; d <= today; ++d)
        c.heatmap.push_back(perDay.contains(d) ? perDay[d] : 0);
    return c;
}

struct LargeDeck : StoreFixture {
    Generator gen;
    static constexpr int kCards = 20000;

    void fill(bool oddValues) {
        insertRows(raw,
                   "INSERT INTO card (uid, front, am, freq_rank, stability, reps, due, suspended)",
                   gen.cards(kCards, kDayMarch10, oddValues));
        insertRows(raw, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed)",
                   gen.logs(60000, kCards, kDayMarch10));
        insertRows(raw, "INSERT INTO quiz_log (card_uid, mode, day, correct)",
                   gen.quizzes(3000, kDayMarch10));
    }

    void expectCountsMatch(const char* when) {
        SCOPED_TRACE(when);
        for (std::int64_t today : {kDayMarch10, kDayMarch10 - 100, kDayMarch10 + 2}) {
            SCOPED_TRACE(today);
            EXPECT_EQ(fromStore(*store, today), fromStatements(raw, today));
        }
    }

    void reopen() {
        store.reset();
        store = std::make_unique<StudyStore>(path, clock.dayClock());
    }
};

std::vector<std::int64_t> ids(const std::vector<StudyCard>& cards) {
    std::vector<std::int64_t> out;
    for (const auto& c : cards)
        out.push_back(c.id);
    return out;
}

std::vector<std::int64_t> idsOf(const sql::Connection& db, const std::string& sqlText) {
    std::vector<std::int64_t> out;
    sql::Statement st(db, sqlText);
    EXPECT_TRUE(st.ok()) << sqlText;
    while (st.step())
        out.push_back(st.int64(0));
    return out;
}

} // namespace

TEST_F(LargeDeck, CountsFollowEveryKindOfWrite) {
    // Rows already in the file when the store first builds its totals.
    store.reset();
    ASSERT_TRUE(raw.exec("DROP TRIGGER total_card_insert; DROP TRIGGER total_log_insert;"));
    fill(true);
    reopen();
    ASSERT_EQ(queryInt(raw, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 9);
    expectCountsMatch("built from existing rows");

    // The store's own writes.
    std::vector<StudyCard> queue = store->queue(kDayMarch10);
    ASSERT_EQ(queue.size(), 215u);
    for (std::size_t i = 0; i < queue.size(); ++i)
        store->grade(queue[i], static_cast<Rating>(1 + i % 4), kDayMarch10);
    for (int i = 0; i < 40; ++i)
        store->recordQuiz("u" + std::to_string(i), QuizMode::amFromHan, i % 3 == 0, 0, kDayMarch10);
    store->addLookupCard("char:新", "新", "Tân", "");
    store->addLessonCards({{"l:1", "一", "nhất", std::nullopt, 1}, {"u5", "五", "ngũ", {}, 2}});
    expectCountsMatch("after grades, quiz answers and new cards");

    // What synchronisation writes: cards that win over local ones (moved, suspended,
    // reviewed, reset), a new card, and logs of another device, fifty of them sent twice.
    std::vector<SyncCard> remote;
    for (int i = 0; i < 400; ++i) {
        SyncCard c;
        c.uid = "u" + std::to_string(i * 37 % kCards);
        c.front = "f";
        c.am = "am";
        c.reps = i % 3;
        c.stability = i % 50;
        c.due = kDayMarch10 - 5 + i % 10;
        c.suspended = i % 7 == 0 ? 1 : 0;
        c.updatedAt = 2'000'000'000;
        remote.push_back(c);
    }
    SyncCard added;
    added.uid = "remote:1";
    added.front = "遠";
    added.reps = 2;
    added.stability = 30;
    added.due = kDayMarch10;
    added.updatedAt = 2'000'000'000;
    remote.push_back(added);
    store->applyRemoteCards(remote);
    std::vector<SyncLog> logs;
    for (int i = 0; i < 300; ++i)
        logs.push_back(SyncLog{"other:" + std::to_string(i % 250), "u" + std::to_string(i),
                               1'700'000'000, kDayMarch10 - i % 5, 1 + i % 4, i % 4, 3});
    store->applyRemoteLogs(logs);
    store->markLogsSynced(store->unsyncedLogs("dev"));
    expectCountsMatch("after sync");

    // Another program edits every counted column, deletes rows and replaces one.
    ASSERT_TRUE(raw.exec(R"(
UPDATE review_log SET rating = NULL WHERE id % 17 = 0;
UPDATE review_log SET day = day - 1, elapsed = elapsed + 1 WHERE id % 13 = 0;
UPDATE review_log SET card_uid = 'moved' WHERE id % 19 = 0;
UPDATE review_log SET rating = 5 - rating WHERE id % 29 = 0;
DELETE FROM review_log WHERE id % 23 = 0;
UPDATE card SET suspended = 1 - suspended WHERE id % 29 = 0;
UPDATE card SET due = NULL WHERE id % 31 = 0;
UPDATE card SET reps = 0, stability = 0 WHERE id % 41 = 0;
UPDATE card SET due = due + 3, stability = stability * 2 WHERE id % 43 = 0;
DELETE FROM card WHERE id % 37 = 0;
UPDATE quiz_log SET correct = 1 - correct WHERE id % 7 = 0;
DELETE FROM quiz_log WHERE id % 11 = 0;
)"));
    expectCountsMatch("after edits by another program");

    reopen();
    expectCountsMatch("after reopening");

    // Totals that lose a trigger are not trusted: the same session counts with the statements,
    // and the next opening builds them again.
    ASSERT_TRUE(raw.exec("DROP TRIGGER total_log_insert"));
    insertRows(raw, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed)",
               gen.logs(500, kCards, kDayMarch10));
    expectCountsMatch("without a trigger");
    reopen();
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 9);
    expectCountsMatch("rebuilt");

    // The figures above came from the totals, not from the statements.
    ASSERT_TRUE(raw.exec("UPDATE total_count SET n = n + 1000 WHERE name = 'cards'"));
    EXPECT_EQ(store->summary(kDayMarch10).total, queryInt(raw, "SELECT COUNT(*) FROM card") + 1000);
}

namespace {

// Rows of the per-day and per-card totals that differ from the groups they stand for, either
// way (a group missing, a count wrong, a row left at 0).
std::int64_t totalsRowsAmiss(const sql::Connection& db) {
    const std::pair<const char*, const char*> tables[] = {
        {"SELECT due, n FROM total_due",
         "SELECT due, COUNT(*) FROM card WHERE suspended=0 AND reps>0 AND due IS NOT NULL "
         "GROUP BY due"},
        {"SELECT day, n, good FROM total_log_day",
         "SELECT day, COUNT(*), SUM(CASE WHEN rating>=3 THEN 1 ELSE 0 END) FROM review_log "
         "WHERE day IS NOT NULL GROUP BY day"},
        {"SELECT card_uid, n FROM total_log_card",
         "SELECT card_uid, COUNT(*) FROM review_log GROUP BY card_uid"},
    };
    std::int64_t amiss = 0;
    for (const auto& [kept, groups] : tables) {
        amiss +=
            queryInt(db, std::string("SELECT COUNT(*) FROM (") + kept + " EXCEPT " + groups + ")");
        amiss +=
            queryInt(db, std::string("SELECT COUNT(*) FROM (") + groups + " EXCEPT " + kept + ")");
    }
    return amiss;
}

// What else the file holds when a large reply comes in.
enum class Before { nothing, aLogAtTheLargestRowId, anotherProgramsTrigger };

struct LargeMerge : LargeDeck, ::testing::WithParamInterface<Before> {
    // A reply as a first sync on a large account brings it: cards that are new here, cards
    // that meet local ones (newer, of the same second and older than them, suspended, reset,
    // mastered), a uid twice, cards without a front; logs of another device, some of them
    // stored already, some twice, some without an id, some of cards not in the deck.
    SyncResponse reply() {
        SyncResponse r;
        r.now = 4242;
        for (int i = 0; i < 9000; ++i) {
            SyncCard c;
            c.uid = i % 3 == 0 ? "new:" + std::to_string(i / 3 % 2500)
                               : "u" + std::to_string(gen.pick(0, kCards - 1));
            c.front = i % 97 == 0 ? "" : "f" + std::to_string(i % 5);
            c.am = "am";
            c.reps = gen.chance(30) ? 0 : gen.pick(1, 9);
            c.stability = gen.pick(0, 600) / 10.0;
            c.difficulty = 5;
            c.due = kDayMarch10 + gen.pick(-40, 40);
            c.suspended = gen.chance(10) ? 1 : 0;
            c.updatedAt = 1'800'000'000 + gen.pick(-1, 1);
            r.cards.push_back(std::move(c));
        }
        for (int i = 0; i < 9000; ++i) {
            const std::string uid = gen.chance(3) ? "gone" + std::to_string(gen.pick(0, 50))
                                                  : "u" + std::to_string(gen.pick(0, kCards - 1));
            r.logs.push_back(
                SyncLog{i % 89 == 0 ? "" : "other:" + std::to_string(gen.pick(0, 8000)), uid,
                        1'800'000'000 + i, kDayMarch10 - gen.pick(-2, 120), gen.pick(1, 4),
                        gen.pick(-1, 30), gen.pick(1, 60)});
        }
        return r;
    }
};

} // namespace

// Merged in slices, with grades, quiz answers and new cards between them, the totals equal the
// statements after every slice, whichever way the merge counts its rows.
TEST_P(LargeMerge, CountsFollowALargeReplyMergedInSlicesWithGradesBetween) {
    fill(true);
    ASSERT_TRUE(raw.exec("UPDATE card SET updated_at = 1800000000 + id % 3 - 1 WHERE id % 2 = 0"));
    // Due days of one card each, which the reply empties.
    ASSERT_TRUE(raw.exec("UPDATE card SET due = 10000 + id WHERE id % 50 = 1"));
    std::vector<SyncLog> earlier;
    for (int i = 0; i < 300; ++i)
        earlier.push_back(SyncLog{"other:" + std::to_string(i * 7), "u" + std::to_string(i),
                                  1'700'000'000, kDayMarch10 - i % 9, 1 + i % 4, i % 3, 2});
    store->applyRemoteLogs(earlier);
    if (GetParam() == Before::aLogAtTheLargestRowId) {
        // Rows added after it take random ids, not ids above the largest.
        ASSERT_TRUE(raw.exec("INSERT INTO review_log (id, card_uid, ts, day, rating, elapsed) "
                             "VALUES (9223372036854775807, 'u1', 0, 19790, 3, 1)"));
    }
    if (GetParam() == Before::anotherProgramsTrigger) {
        ASSERT_TRUE(raw.exec("CREATE TABLE added (uid TEXT);"
                             "CREATE TRIGGER note_added AFTER INSERT ON card BEGIN "
                             "INSERT INTO added VALUES (NEW.uid); END;"));
    }
    const std::int64_t cardsBefore = queryInt(raw, "SELECT COUNT(*) FROM card");
    expectCountsMatch("before the merge");

    StudyStore::SyncMerge merge;
    merge.reply = reply();
    store->setSlicedMerge(true);
    int slices = 1;
    for (;; ++slices) {
        // Slices of one row and of a few milliseconds.
        const auto budget = std::chrono::milliseconds(slices % 3 == 0 ? 0 : 3);
        if (store->mergeSyncSlice(merge, budget)) break;
        if (slices % 4 == 0) {
            const std::vector<StudyCard> queue = store->queue(kDayMarch10);
            for (std::size_t i = 0; i < queue.size(); i += 40)
                ASSERT_TRUE(store->grade(queue[i], static_cast<Rating>(1 + i % 4), kDayMarch10));
            store->recordQuiz("u7", QuizMode::typeAm, slices % 8 == 0, 0, kDayMarch10);
            // A card that the rest of the reply also brings.
            store->addLookupCard("new:" + std::to_string(2500 - slices), "新", "tân", "");
        }
        if (slices % 25 == 0) {
            SCOPED_TRACE(slices);
            expectCountsMatch("between slices");
        }
    }
    store->setSlicedMerge(false);
    EXPECT_FALSE(merge.failed);
    EXPECT_GT(slices, 30);
    EXPECT_EQ(store->syncCursor(), 4242);
    expectCountsMatch("after the merge");
    EXPECT_EQ(totalsRowsAmiss(raw), 0);
    EXPECT_GT(queryInt(raw, "SELECT COUNT(*) FROM card"), cardsBefore + 2000);
    if (GetParam() == Before::anotherProgramsTrigger) {
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM added"),
                  queryInt(raw, "SELECT COUNT(*) FROM card") - cardsBefore)
            << "a trigger that the store does not know still fires";
    }
    reopen();
    expectCountsMatch("reopened");
}

INSTANTIATE_TEST_SUITE_P(Files, LargeMerge,
                         ::testing::Values(Before::nothing, Before::aLogAtTheLargestRowId,
                                           Before::anotherProgramsTrigger),
                         [](const ::testing::TestParamInfo<Before>& param) -> std::string {
                             switch (param.param) {
                             case Before::nothing:
                                 return "Plain";
                             case Before::aLogAtTheLargestRowId:
                                 return "LogAtTheLargestRowId";
                             case Before::anotherProgramsTrigger:
                                 return "AnotherProgramsTrigger";
                             }
                             return "Unknown";
                         });

namespace {

// A reply of 2,000 cards and 2,000 logs, other for every round: the cards newer each time, the
// logs under new ids.
SyncResponse roundReply(int round) {
    SyncResponse r;
    r.now = round;
    for (int i = 0; i < 2000; ++i) {
        SyncCard c;
        c.uid = "u" + std::to_string((i * 7 + round * 131) % 3000);
        c.front = "f";
        c.reps = (i + round) % 4;
        c.stability = (i * 3 + round) % 40;
        c.due = kDayMarch10 + (i + round) % 50 - 25;
        c.suspended = (i + round) % 9 == 0 ? 1 : 0;
        c.updatedAt = 1'800'000'000 + round;
        r.cards.push_back(std::move(c));
        r.logs.push_back(SyncLog{"K" + std::to_string(round) + ":" + std::to_string(i),
                                 "u" + std::to_string(i % 2500), 1'800'000'000 + i,
                                 kDayMarch10 - i % 60, 1 + (i + round) % 4, (i + round) % 3, 2});
    }
    return r;
}

// The child's whole life: merge the round's reply in slices until killed, or to the end. After
// each slice it tells the parent how many rows are merged so far.
[[noreturn]] void mergeUntilKilled(const std::string& path, const TestClock& clock, int progress,
                                   int round) {
    try {
        StudyStore store(path, clock.dayClock());
        StudyStore::SyncMerge merge;
        merge.reply = roundReply(round);
        store.setSlicedMerge(true);
        const auto tell = [&](std::uint32_t rows) {
            if (::write(progress, &rows, sizeof rows) != sizeof rows) std::_Exit(3);
        };
        tell(0);
        bool done = false;
        while (!done) {
            done = store.mergeSyncSlice(merge, std::chrono::milliseconds(1));
            tell(static_cast<std::uint32_t>(merge.cardsDone + merge.logsDone));
        }
        std::_Exit(merge.failed ? 4 : 0);
    } catch (...) {
        std::_Exit(2);
    }
}

} // namespace

// A merge that counts its own rows holds them and their counts in one transaction per slice:
// killed at any point, it leaves totals that need no rebuild and equal the statements.
TEST(LargeMergeCrash, AKillMidMergeLeavesTotalsThatHold) {
    TempDir dir;
    const std::string path = dir.file("study.sqlite");
    TestClock clock{kNoonMarch10};
    { StudyStore create(path, clock.dayClock()); }
    std::mt19937 random(20240311);
    // The kill lands after the slice that reached a row count drawn over the whole reply, and a
    // little way into the next one: wherever the merge is, however fast the machine runs it.
    const auto replyRows = static_cast<int>(roundReply(1).cards.size() + roundReply(1).logs.size());
    std::uniform_int_distribution<int> killAtRow(1, replyRows);
    std::uniform_int_distribution<int> delayUs(0, 1'000);
    int killedMidMerge = 0;
    constexpr int kRounds = 40;
    for (int round = 1; round <= kRounds; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            mergeUntilKilled(path, clock, progress[1], round);
        }
        ::close(progress[1]);
        const auto target = static_cast<std::uint32_t>(killAtRow(random));
        std::uint32_t merged = 0;
        bool started = false;
        while (::read(progress[0], &merged, sizeof merged) == sizeof merged) {
            started = true;
            if (merged >= target) break;
        }
        ASSERT_TRUE(started);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        ::close(progress[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            ++killedMidMerge;
        } else {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the merge failed";
        }
    }
    EXPECT_GT(killedMidMerge, kRounds / 3);

    auto raw = openRaw(path);
    ASSERT_GT(queryInt(raw, "SELECT COUNT(*) FROM review_log"), 0) << "no kill met the logs";
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'total_%'"), 13)
        << "nothing for an opening to rebuild";
    EXPECT_EQ(totalsRowsAmiss(raw), 0);
    StudyStore reopened(path, clock.dayClock());
    for (std::int64_t today : {kDayMarch10, kDayMarch10 - 30}) {
        SCOPED_TRACE(today);
        EXPECT_EQ(fromStore(reopened, today), fromStatements(raw, today));
    }
}

TEST_F(LargeDeck, QueueIsTheStatementsRowForRow) {
    fill(false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (std::int64_t today : {kDayMarch10, kDayMarch10 - 45, kDayMarch10 + 30}) {
            SCOPED_TRACE(today);
            const std::vector<StudyCard> queue = store->queue(today);
            const std::int64_t fresh = store->summary(today).newRemaining;
            const std::string t = std::to_string(today);

            // The statements as written, whose ties SQLite orders by the index it reads.
            std::vector<std::int64_t> expected =
                idsOf(raw, "SELECT id FROM card WHERE suspended=0 AND reps>0 AND due<=" + t +
                               " ORDER BY due, freq_rank LIMIT 200");
            for (std::int64_t id : idsOf(raw, "SELECT id FROM card WHERE suspended=0 AND reps=0 "
                                              "ORDER BY freq_rank LIMIT " +
                                                  std::to_string(fresh)))
                expected.push_back(id);
            EXPECT_EQ(ids(queue), expected);

            // And an independent sort of every card, ties by row id.
            std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> due, fresher;
            sql::Statement st(raw, "SELECT id, suspended, reps, due, freq_rank FROM card");
            while (st.step()) {
                if (st.int64(1) != 0) continue;
                if (st.int64(2) > 0 && st.int64(3) <= today)
                    due.emplace_back(st.int64(3), st.int64(4), st.int64(0));
                if (st.int64(2) == 0) fresher.emplace_back(st.int64(4), st.int64(0), 0);
            }
            std::sort(due.begin(), due.end());
            std::sort(fresher.begin(), fresher.end());
            std::vector<std::int64_t> sorted;
            for (std::size_t i = 0; i < std::min<std::size_t>(200, due.size()); ++i)
                sorted.push_back(std::get<2>(due[i]));
            for (std::size_t i = 0; i < std::min(static_cast<std::size_t>(fresh), fresher.size());
                 ++i)
                sorted.push_back(std::get<1>(fresher[i]));
            EXPECT_EQ(ids(queue), sorted);
            EXPECT_GE(due.size(), 200u) << "the deck should fill the due part";
        }
        // Grading moves cards out of the due part and uses up new cards.
        const std::vector<StudyCard> queue = store->queue(kDayMarch10);
        for (std::size_t i = 0; i < queue.size(); i += 3)
            store->grade(queue[i], Rating::good, kDayMarch10);
    }
}

namespace {

// The chi-square bound that a sum over `df` degrees of freedom exceeds with probability about
// one in a million (Wilson and Hilferty's approximation, z = 4.753).
double chiSquareBound(int df) {
    const double k = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - k + 4.753 * std::sqrt(k), 3.0);
}

// Chi-square of how often each eligible text came at `position`, against equal chances.
double chiSquare(const std::vector<std::vector<std::string>>& draws, std::size_t position,
                 const std::vector<std::string>& eligible) {
    std::map<std::string, int> seen;
    for (const auto& d : draws)
        if (position < d.size()) ++seen[d[position]];
    const double expected =
        static_cast<double>(draws.size()) / static_cast<double>(eligible.size());
    double sum = 0;
    for (const auto& text : eligible) {
        const double diff = seen[text] - expected;
        sum += diff * diff / expected;
        seen.erase(text);
    }
    EXPECT_TRUE(seen.empty()) << "a text that is not eligible came: " << seen.begin()->first;
    return sum;
}

struct Layout {
    const char* name;
    std::vector<std::int64_t> ids; // of the cards that may come
};

std::vector<Layout> layouts() {
    Layout gaps{"ids with uneven gaps", {}};
    std::int64_t id = 1;
    for (int i = 0; i < 60; ++i) {
        gaps.ids.push_back(id);
        id += 2 + (i * 7) % 19; // gaps of 2 to 20
    }
    // Drawing ids between the ends nearly never hits a card: the whole-deck statement answers.
    Layout far{"one id far from the rest", {}};
    for (std::int64_t i = 1; i <= 20; ++i)
        far.ids.push_back(i * 2);
    far.ids.push_back(1'000'000'000'000);
    return {gaps, far};
}

// Cards at `layout.ids` with the readings r0, r1, … and the fronts F0, F1, …; right after each
// a card that never comes (no reading and a long front, or none at all), and the asked card.
void fillLayout(sql::Connection& db, const Layout& layout, std::vector<std::string>& readings,
                std::vector<std::string>& fronts) {
    ASSERT_TRUE(db.exec("DELETE FROM card; INSERT INTO card (id, uid, front, am) VALUES "
                        "(0, 'asked', 'A', 'ra')"));
    for (std::size_t i = 0; i < layout.ids.size(); ++i) {
        const std::string n = std::to_string(i), id = std::to_string(layout.ids[i]);
        const std::string next = std::to_string(layout.ids[i] + 1);
        readings.push_back("r" + n);
        fronts.push_back("F" + n);
        ASSERT_TRUE(db.exec("INSERT INTO card (id, uid, front, am) VALUES (" + id + ", 'e" + n +
                            "', 'F" + n + "', 'r" + n + "'), (" + next + ", 'n" + n +
                            "', 'FFFFF', " + (i % 2 ? "''" : "NULL") + ")"));
    }
}

} // namespace

using Distractors = StoreFixture;

TEST_F(Distractors, AreAsRandomAsShufflingTheDeck) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        std::vector<std::string> readings, fronts;
        fillLayout(raw, layout, readings, fronts);
        for (bool ofReadings : {true, false}) {
            SCOPED_TRACE(ofReadings ? "readings" : "fronts");
            std::vector<std::vector<std::string>> draws;
            for (int i = 0; i < 6000; ++i) {
                draws.push_back(ofReadings ? store->distractorReadings("asked", 1)
                                           : store->distractorFronts("asked", 1));
                std::set<std::string> distinct(draws.back().begin(), draws.back().end());
                ASSERT_EQ(distinct.size(), 3u) << "three different cards in every draw";
            }
            const auto& eligible = ofReadings ? readings : fronts;
            const int df = static_cast<int>(eligible.size()) - 1;
            for (std::size_t position = 0; position < 3; ++position)
                EXPECT_LT(chiSquare(draws, position, eligible), chiSquareBound(df)) << position;
        }
    }
}

// The bound is not one that any sampler passes: reading on from a random row id favours the
// cards after a long gap, and fails it by far.
TEST_F(Distractors, TheRandomnessCheckCatchesASkewedSampler) {
    const Layout layout = layouts().front();
    std::vector<std::string> readings, fronts;
    fillLayout(raw, layout, readings, fronts);
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::int64_t> start(layout.ids.front(), layout.ids.back());
    std::vector<std::vector<std::string>> draws;
    for (int i = 0; i < 6000; ++i) {
        sql::Statement st(raw, "SELECT am FROM card WHERE id >= ? AND am != '' AND uid != "
                               "'asked' ORDER BY id LIMIT 1");
        st.bind(1, start(rng));
        draws.push_back(st.step() ? std::vector<std::string>{st.textOr(0)}
                                  : std::vector<std::string>{});
    }
    const int df = static_cast<int>(readings.size()) - 1;
    EXPECT_GT(chiSquare(draws, 0, readings), 10 * chiSquareBound(df));
}
