// Running totals of the deck and the logs, kept by triggers in the same transaction as every
// change to `card`, `review_log` and `quiz_log`: the summary and the profile read a handful of
// rows here instead of counting a deck of 100,000 cards or a log of a million reviews.
//
// Each total is the count of one of the store's own statements (listed beside it below), and
// the triggers test a row with the same expression as that statement, so a total equals what
// the statement would count. The tables and triggers are created and filled in one transaction
// when any of them is missing at opening. Every operation that reads them first checks that all
// of them are there: when they are not (a file locked at opening, a table dropped by another
// program, which takes its triggers with it) it counts with the statements themselves.
//
// A large sync merge writes its rows with the triggers off and counts them in here itself, a
// chunk at a time (StudyTotals.h); its statements are the rebuild's, narrowed to the rows
// written.

#include "study/StudyTotals.h"

#include "study/StudyBind.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace vesko {

namespace {

// total_count: one row per counted statement.
//   cards         SELECT COUNT(*) FROM card
//   learned       SELECT COUNT(*) FROM card WHERE reps>0
//   mastered      SELECT COUNT(*) FROM card WHERE stability>21
//   reviews       SELECT COUNT(*) FROM review_log
//   good_reviews  SELECT COUNT(*) FROM review_log WHERE rating>=3
//   measured      SELECT COUNT(*) FROM review_log WHERE elapsed>0
//   recalled      SELECT COUNT(*) FROM review_log WHERE elapsed>0 AND rating>=3
//   correct_quiz  SELECT COUNT(*) FROM quiz_log WHERE correct=1
// total_due: unsuspended reviewed cards per due day (the due count is a sum over past days).
// total_log_day: review log rows per day, and those rated good or easy.
// total_log_card: review log rows per card uid (their number is the distinct count).
// Rows with a NULL key are left out: no statement that reads these tables would match them.
constexpr std::string_view kTotalsTables = R"(
CREATE TABLE IF NOT EXISTS total_count (
  name TEXT PRIMARY KEY,
  n INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS total_due (
  due INTEGER PRIMARY KEY,
  n INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS total_log_day (
  day INTEGER PRIMARY KEY,
  n INTEGER NOT NULL,
  good INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS total_log_card (
  card_uid TEXT PRIMARY KEY,
  n INTEGER NOT NULL
) WITHOUT ROWID;
)";

constexpr std::string_view kTotalsFill = R"(
DELETE FROM total_count;
DELETE FROM total_due;
DELETE FROM total_log_day;
DELETE FROM total_log_card;
INSERT INTO total_count (name, n) VALUES
  ('cards', (SELECT COUNT(*) FROM card)),
  ('learned', (SELECT COUNT(*) FROM card WHERE reps>0)),
  ('mastered', (SELECT COUNT(*) FROM card WHERE stability>21)),
  ('reviews', (SELECT COUNT(*) FROM review_log)),
  ('good_reviews', (SELECT COUNT(*) FROM review_log WHERE rating>=3)),
  ('measured', (SELECT COUNT(*) FROM review_log WHERE elapsed>0)),
  ('recalled', (SELECT COUNT(*) FROM review_log WHERE elapsed>0 AND rating>=3)),
  ('correct_quiz', (SELECT COUNT(*) FROM quiz_log WHERE correct=1));
INSERT INTO total_due (due, n)
  SELECT due, COUNT(*) FROM card WHERE suspended=0 AND reps>0 AND due IS NOT NULL GROUP BY due;
INSERT INTO total_log_day (day, n, good)
  SELECT day, COUNT(*), SUM(CASE WHEN rating>=3 THEN 1 ELSE 0 END) FROM review_log
  WHERE day IS NOT NULL GROUP BY day;
INSERT INTO total_log_card (card_uid, n)
  SELECT card_uid, COUNT(*) FROM review_log WHERE card_uid IS NOT NULL GROUP BY card_uid;
)";

// Adding a row counts it in; removing one counts it out; an update moves it between the days and
// changes a counter only where its condition changed ("(x) IS 1" is 1 exactly when x holds as a
// WHERE clause takes it, NULL included, else 0). One plain statement per counter: an UPDATE of
// several counter rows at once (IN, OR) costs ten times as much when a grade fires it.
constexpr std::string_view kTotalsTriggers = R"(
CREATE TRIGGER total_card_insert AFTER INSERT ON card BEGIN
UPDATE total_count SET n = n + 1 WHERE name = 'cards';
UPDATE total_count SET n = n + 1 WHERE name = 'learned' AND NEW.reps > 0;
UPDATE total_count SET n = n + 1 WHERE name = 'mastered' AND NEW.stability > 21;
INSERT INTO total_due (due, n) SELECT NEW.due, 1
  WHERE NEW.suspended = 0 AND NEW.reps > 0 AND NEW.due IS NOT NULL
  ON CONFLICT (due) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER total_card_delete AFTER DELETE ON card BEGIN
UPDATE total_count SET n = n - 1 WHERE name = 'cards';
UPDATE total_count SET n = n - 1 WHERE name = 'learned' AND OLD.reps > 0;
UPDATE total_count SET n = n - 1 WHERE name = 'mastered' AND OLD.stability > 21;
UPDATE total_due SET n = n - 1 WHERE due = OLD.due AND OLD.suspended = 0 AND OLD.reps > 0;
DELETE FROM total_due WHERE due = OLD.due AND n <= 0;
END;
CREATE TRIGGER total_card_update AFTER UPDATE OF reps, stability, suspended, due ON card BEGIN
UPDATE total_count SET n = n + ((NEW.reps > 0) IS 1) - ((OLD.reps > 0) IS 1)
  WHERE name = 'learned' AND ((NEW.reps > 0) IS 1) != ((OLD.reps > 0) IS 1);
UPDATE total_count SET n = n + ((NEW.stability > 21) IS 1) - ((OLD.stability > 21) IS 1)
  WHERE name = 'mastered' AND ((NEW.stability > 21) IS 1) != ((OLD.stability > 21) IS 1);
UPDATE total_due SET n = n - 1 WHERE due = OLD.due AND OLD.suspended = 0 AND OLD.reps > 0;
DELETE FROM total_due WHERE due = OLD.due AND n <= 0;
INSERT INTO total_due (due, n) SELECT NEW.due, 1
  WHERE NEW.suspended = 0 AND NEW.reps > 0 AND NEW.due IS NOT NULL
  ON CONFLICT (due) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER total_log_insert AFTER INSERT ON review_log BEGIN
UPDATE total_count SET n = n + 1 WHERE name = 'reviews';
UPDATE total_count SET n = n + 1 WHERE name = 'good_reviews' AND NEW.rating >= 3;
UPDATE total_count SET n = n + 1 WHERE name = 'measured' AND NEW.elapsed > 0;
UPDATE total_count SET n = n + 1 WHERE name = 'recalled' AND NEW.elapsed > 0 AND NEW.rating >= 3;
INSERT INTO total_log_day (day, n, good) SELECT NEW.day, 1, (NEW.rating >= 3) IS 1
  WHERE NEW.day IS NOT NULL
  ON CONFLICT (day) DO UPDATE SET n = n + 1, good = good + excluded.good;
INSERT INTO total_log_card (card_uid, n) SELECT NEW.card_uid, 1 WHERE NEW.card_uid IS NOT NULL
  ON CONFLICT (card_uid) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER total_log_delete AFTER DELETE ON review_log BEGIN
UPDATE total_count SET n = n - 1 WHERE name = 'reviews';
UPDATE total_count SET n = n - 1 WHERE name = 'good_reviews' AND OLD.rating >= 3;
UPDATE total_count SET n = n - 1 WHERE name = 'measured' AND OLD.elapsed > 0;
UPDATE total_count SET n = n - 1 WHERE name = 'recalled' AND OLD.elapsed > 0 AND OLD.rating >= 3;
UPDATE total_log_day SET n = n - 1, good = good - ((OLD.rating >= 3) IS 1) WHERE day = OLD.day;
DELETE FROM total_log_day WHERE day = OLD.day AND n <= 0;
UPDATE total_log_card SET n = n - 1 WHERE card_uid = OLD.card_uid;
DELETE FROM total_log_card WHERE card_uid = OLD.card_uid AND n <= 0;
END;
CREATE TRIGGER total_log_update AFTER UPDATE OF card_uid, day, rating, elapsed ON review_log BEGIN
UPDATE total_count SET n = n + ((NEW.rating >= 3) IS 1) - ((OLD.rating >= 3) IS 1)
  WHERE name = 'good_reviews' AND ((NEW.rating >= 3) IS 1) != ((OLD.rating >= 3) IS 1);
UPDATE total_count SET n = n + ((NEW.elapsed > 0) IS 1) - ((OLD.elapsed > 0) IS 1)
  WHERE name = 'measured' AND ((NEW.elapsed > 0) IS 1) != ((OLD.elapsed > 0) IS 1);
UPDATE total_count SET n = n + ((NEW.elapsed > 0 AND NEW.rating >= 3) IS 1)
                            - ((OLD.elapsed > 0 AND OLD.rating >= 3) IS 1)
  WHERE name = 'recalled' AND ((NEW.elapsed > 0 AND NEW.rating >= 3) IS 1)
                            != ((OLD.elapsed > 0 AND OLD.rating >= 3) IS 1);
UPDATE total_log_day SET n = n - 1, good = good - ((OLD.rating >= 3) IS 1) WHERE day = OLD.day;
DELETE FROM total_log_day WHERE day = OLD.day AND n <= 0;
UPDATE total_log_card SET n = n - 1 WHERE card_uid = OLD.card_uid;
DELETE FROM total_log_card WHERE card_uid = OLD.card_uid AND n <= 0;
INSERT INTO total_log_day (day, n, good) SELECT NEW.day, 1, (NEW.rating >= 3) IS 1
  WHERE NEW.day IS NOT NULL
  ON CONFLICT (day) DO UPDATE SET n = n + 1, good = good + excluded.good;
INSERT INTO total_log_card (card_uid, n) SELECT NEW.card_uid, 1 WHERE NEW.card_uid IS NOT NULL
  ON CONFLICT (card_uid) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER total_quiz_insert AFTER INSERT ON quiz_log BEGIN
UPDATE total_count SET n = n + 1 WHERE name = 'correct_quiz' AND NEW.correct = 1;
END;
CREATE TRIGGER total_quiz_delete AFTER DELETE ON quiz_log BEGIN
UPDATE total_count SET n = n - 1 WHERE name = 'correct_quiz' AND OLD.correct = 1;
END;
CREATE TRIGGER total_quiz_update AFTER UPDATE OF correct ON quiz_log BEGIN
UPDATE total_count SET n = n + ((NEW.correct = 1) IS 1) - ((OLD.correct = 1) IS 1)
  WHERE name = 'correct_quiz' AND ((NEW.correct = 1) IS 1) != ((OLD.correct = 1) IS 1);
END;
)";

constexpr std::string_view kTotalsDrop = R"(
DROP TRIGGER IF EXISTS total_card_insert;
DROP TRIGGER IF EXISTS total_card_delete;
DROP TRIGGER IF EXISTS total_card_update;
DROP TRIGGER IF EXISTS total_log_insert;
DROP TRIGGER IF EXISTS total_log_delete;
DROP TRIGGER IF EXISTS total_log_update;
DROP TRIGGER IF EXISTS total_quiz_insert;
DROP TRIGGER IF EXISTS total_quiz_delete;
DROP TRIGGER IF EXISTS total_quiz_update;
)";

// Every table and trigger above: 4 + 9 objects. Only their names are checked: a trigger whose
// text changes must take a new name, so that files holding the old one are built afresh.
constexpr std::string_view kTotalsPresent =
    "SELECT COUNT(*) FROM sqlite_master WHERE\n"
    "  (type = 'table' AND name IN ('total_count', 'total_due', 'total_log_day', "
    "'total_log_card'))\n"
    "  OR (type = 'trigger' AND name IN ('total_card_insert', 'total_card_delete', "
    "'total_card_update', 'total_log_insert', 'total_log_delete', 'total_log_update', "
    "'total_quiz_insert', 'total_quiz_delete', 'total_quiz_update'))";
constexpr std::int64_t kTotalsObjects = 13;
constexpr std::int64_t kTotalsTriggerCount = 9;

// A merge that counts its own rows (StudyTotals.h). The uids of the chunk being written:
constexpr std::string_view kBatchTable =
    "CREATE TEMP TABLE IF NOT EXISTS total_batch (uid TEXT PRIMARY KEY) WITHOUT ROWID";
// The chunk's cards as 'cards', 'learned' and 'mastered' count them, and as total_due does,
// counted out (sign -1) or in (+1).
constexpr std::string_view kBatchCards =
    "SELECT COUNT(*), COUNT(*) FILTER (WHERE reps>0), COUNT(*) FILTER (WHERE stability>21)\n"
    "FROM card WHERE uid IN (SELECT uid FROM temp.total_batch)";
constexpr std::string_view kBatchDue =
    "INSERT INTO total_due (due, n)\n"
    "  SELECT due, ? * COUNT(*) FROM card WHERE uid IN (SELECT uid FROM temp.total_batch)\n"
    "    AND suspended=0 AND reps>0 AND due IS NOT NULL GROUP BY due\n"
    "  ON CONFLICT (due) DO UPDATE SET n = n + excluded.n";
// The logs above a row id, as the log counters, total_log_day and total_log_card count them,
// read by row id: through the index of the grouping column they would be the whole log.
constexpr std::string_view kNewLogs =
    "SELECT COUNT(*), COUNT(*) FILTER (WHERE rating>=3), COUNT(*) FILTER (WHERE elapsed>0),\n"
    "  COUNT(*) FILTER (WHERE elapsed>0 AND rating>=3)\n"
    "FROM review_log NOT INDEXED WHERE id > ?";
constexpr std::string_view kNewLogDays =
    "INSERT INTO total_log_day (day, n, good)\n"
    "  SELECT day, COUNT(*), SUM(CASE WHEN rating>=3 THEN 1 ELSE 0 END)\n"
    "  FROM review_log NOT INDEXED WHERE id > ? AND day IS NOT NULL GROUP BY day\n"
    "  ON CONFLICT (day) DO UPDATE SET n = n + excluded.n, good = good + excluded.good";
constexpr std::string_view kNewLogCards =
    "INSERT INTO total_log_card (card_uid, n)\n"
    "  SELECT card_uid, COUNT(*) FROM review_log NOT INDEXED\n"
    "  WHERE id > ? AND card_uid IS NOT NULL\n"
    "  GROUP BY card_uid\n"
    "  ON CONFLICT (card_uid) DO UPDATE SET n = n + excluded.n";

} // namespace

void StudyStore::migrateTotals() {
    // A REPLACE that removes a conflicting row then counts it out as a delete would.
    db_.exec("PRAGMA recursive_triggers=ON");
    if (totalsInPlace()) return;
    // Missing pieces (a file made before the totals, or one whose totals someone removed):
    // everything is built afresh from the tables, or nothing is.
    sql::Transaction tx(db_);
    if (!tx.begun()) return;
    if (!db_.exec(kTotalsDrop) || !db_.exec(kTotalsTables) || !db_.exec(kTotalsFill) ||
        !db_.exec(kTotalsTriggers))
        return; // rolled back
    tx.commit();
}

bool StudyStore::totalsInPlace() const {
    return count(kTotalsPresent) == kTotalsObjects;
}

std::int64_t StudyStore::total(bool totals, std::string_view name,
                               std::string_view statement) const {
    if (!totals) return count(statement);
    sql::Statement st(db_, "SELECT n FROM total_count WHERE name=?");
    st.bind(1, name);
    return st.step() ? st.int64(0) : 0;
}

std::int64_t StudyStore::dueCount(bool totals, std::int64_t today) const {
    if (!totals)
        return count("SELECT COUNT(*) FROM card WHERE suspended=0 AND reps>0 AND due<=?", today);
    return count("SELECT IFNULL(SUM(n), 0) FROM total_due WHERE due<=?", today);
}

std::int64_t StudyStore::reviewedCards(bool totals) const {
    if (!totals) return count("SELECT COUNT(DISTINCT card_uid) FROM review_log");
    return count("SELECT COUNT(*) FROM total_log_card");
}

std::int64_t StudyStore::reviewsOn(bool totals, std::int64_t day, bool goodOnly) const {
    if (!totals)
        return goodOnly ? count("SELECT COUNT(*) FROM review_log WHERE day=? AND rating>=3", day)
                        : count("SELECT COUNT(*) FROM review_log WHERE day=?", day);
    return goodOnly ? count("SELECT good FROM total_log_day WHERE day=?", day)
                    : count("SELECT n FROM total_log_day WHERE day=?", day);
}

std::string_view StudyStore::heatmapStatement(bool totals) {
    return totals ? "SELECT day, n FROM total_log_day WHERE day > ?"
                  : "SELECT day, COUNT(*) FROM review_log WHERE day > ? GROUP BY day";
}

StudyStore::CountedWrites::CountedWrites(StudyStore& store, std::size_t logsToCome)
    : store_(store) {
    sqlite3* db = store.db_.handle();
    int triggers = 0;
    if (!db || sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers) != SQLITE_OK ||
        !triggers)
        return;
    if (!store.totalsInPlace() ||
        store.count("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'") !=
            kTotalsTriggerCount)
        return;
    // A new row takes the largest id plus one, unless the largest is the largest there is.
    sql::Statement last(store.db_, "SELECT MAX(id) FROM review_log");
    if (!last.step()) return;
    logsAbove_ = last.isNull(0) ? 0 : last.int64(0);
    if (logsAbove_ > std::numeric_limits<std::int64_t>::max() -
                         static_cast<std::int64_t>(std::min<std::size_t>(
                             logsToCome, std::numeric_limits<std::int32_t>::max())))
        return;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK) return;
    active_ = store.db_.exec(kBatchTable);
    if (active_) {
        clearBatch_.emplace(store.db_, "DELETE FROM temp.total_batch");
        addToBatch_.emplace(store.db_, "INSERT OR IGNORE INTO temp.total_batch (uid) VALUES (?)");
        cardCounts_.emplace(store.db_, kBatchCards);
        dueCounts_.emplace(store.db_, kBatchDue);
        active_ = clearBatch_->ok() && addToBatch_->ok() && cardCounts_->ok() && dueCounts_->ok();
    }
    if (!active_) sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
}

StudyStore::CountedWrites::~CountedWrites() {
    if (active_) sqlite3_db_config(store_.db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
}

bool StudyStore::CountedWrites::countCardsOut(const std::vector<SyncCard>& cards, std::size_t first,
                                              std::size_t count) {
    clearBatch_->reset();
    if (!clearBatch_->run()) return false;
    for (std::size_t i = first; i < first + count && i < cards.size(); ++i) {
        addToBatch_->reset();
        if (!addToBatch_->bind(1, study_detail::nonNull(cards[i].uid)).run()) return false;
    }
    return countCards(-1);
}

bool StudyStore::CountedWrites::countCardsIn() {
    return countCards(1);
}

bool StudyStore::CountedWrites::countCards(std::int64_t sign) {
    cardCounts_->reset();
    if (!cardCounts_->step()) return false;
    cards_ += sign * cardCounts_->int64(0);
    learned_ += sign * cardCounts_->int64(1);
    mastered_ += sign * cardCounts_->int64(2);
    dueCounts_->reset();
    return dueCounts_->bind(1, sign).run();
}

bool StudyStore::CountedWrites::finish() {
    sql::Statement logs(store_.db_, kNewLogs);
    if (!logs.bind(1, logsAbove_).step()) return false;
    const std::pair<std::string_view, std::int64_t> changes[] = {
        {"cards", cards_},           {"learned", learned_},           {"mastered", mastered_},
        {"reviews", logs.int64(0)},  {"good_reviews", logs.int64(1)}, {"measured", logs.int64(2)},
        {"recalled", logs.int64(3)},
    };
    sql::Statement days(store_.db_, kNewLogDays);
    sql::Statement perCard(store_.db_, kNewLogCards);
    if (!days.bind(1, logsAbove_).run() || !perCard.bind(1, logsAbove_).run()) return false;
    sql::Statement counter(store_.db_, "UPDATE total_count SET n = n + ? WHERE name = ?");
    for (const auto& [name, change] : changes) {
        if (change == 0) continue;
        counter.reset();
        if (!counter.bind(1, change).bind(2, name).run()) return false;
    }
    // The triggers drop a due day that no card is counted on any more.
    sql::Statement prune(store_.db_, "DELETE FROM total_due WHERE n <= 0");
    return prune.run();
}

} // namespace vesko
