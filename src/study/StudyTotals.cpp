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

#include "study/StudyStore.h"

#include "study/StudyBind.h"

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

} // namespace vesko
