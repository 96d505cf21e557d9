// Opening and migrating the study database, and the building blocks that every operation shares:
// counts, settings and the card row reader.

#include "study/StudyStore.h"

#include "core/DictionaryError.h"
#include "core/PrivateFiles.h"
#include "study/StudyBind.h"

#include <sqlite3.h>

#include <charconv>
#include <filesystem>

namespace vesko {

namespace {

// Tables and indexes of the first format. On a file made before `review_log` had `log_id`, the
// unique index stops this script, so the column additions below must follow it.
constexpr std::string_view kBaseScript = R"(
CREATE TABLE IF NOT EXISTS card (
  id INTEGER PRIMARY KEY,
  uid TEXT UNIQUE,
  front TEXT NOT NULL,
  am TEXT,
  gloss TEXT,
  source TEXT,
  freq_rank INTEGER,
  added_day INTEGER,
  stability REAL DEFAULT 0,
  difficulty REAL DEFAULT 0,
  reps INTEGER DEFAULT 0,
  lapses INTEGER DEFAULT 0,
  state TEXT DEFAULT 'new',
  due INTEGER DEFAULT 0,
  last_day INTEGER DEFAULT 0,
  suspended INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_card_due ON card(reps, due);
CREATE INDEX IF NOT EXISTS idx_card_new ON card(reps, freq_rank);
CREATE TABLE IF NOT EXISTS review_log (
  id INTEGER PRIMARY KEY,
  card_uid TEXT NOT NULL,
  ts INTEGER,
  day INTEGER,
  rating INTEGER,
  elapsed INTEGER,
  interval INTEGER,
  synced INTEGER DEFAULT 0,
  log_id TEXT,
  origin TEXT DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_log_logid ON review_log(log_id);
CREATE TABLE IF NOT EXISTS lookup_history (
  key TEXT PRIMARY KEY,
  sample_zh TEXT,
  n INTEGER DEFAULT 1,
  first_at INTEGER,
  last_at INTEGER,
  added INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS cfg (
  k TEXT PRIMARY KEY,
  v TEXT
);
)";

constexpr std::string_view kQuizScript = R"(
CREATE TABLE IF NOT EXISTS quiz_log (
  id INTEGER PRIMARY KEY,
  card_uid TEXT NOT NULL,
  mode TEXT,
  ts INTEGER,
  day INTEGER,
  correct INTEGER DEFAULT 0,
  ms INTEGER DEFAULT 0,
  synced INTEGER DEFAULT 0,
  log_id TEXT,
  origin TEXT DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_quiz_logid ON quiz_log(log_id);
CREATE INDEX IF NOT EXISTS idx_quiz_day ON quiz_log(day);
CREATE TABLE IF NOT EXISTS badge (
  code TEXT PRIMARY KEY,
  earned_at INTEGER,
  day INTEGER,
  synced INTEGER DEFAULT 0
);
)";

// Indexes for the daily queue and the per-day and per-card reads of the log. The due cards of
// the queue come from a partial index in the queue's own order, so drawing the queue reads the
// 200 entries it returns whatever the size of the deck. An earlier index on (suspended, reps,
// due) could not give that order, yet the planner preferred it; it holds nothing but entries
// and is dropped.
constexpr std::string_view kQueryIndexScript = R"(
CREATE INDEX IF NOT EXISTS idx_card_due_open ON card(due, freq_rank) WHERE suspended=0 AND reps>0;
DROP INDEX IF EXISTS idx_card_queue;
CREATE INDEX IF NOT EXISTS idx_log_day ON review_log(day, rating);
CREATE INDEX IF NOT EXISTS idx_log_card ON review_log(card_uid);
)";

// An optional sign and one or more decimal digits, nothing else, within the 64-bit range.
std::optional<std::int64_t> parseCfgInt(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a leading minus but no plus.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

sql::Connection openDatabase(const std::string& path) {
    // The folder and the file are the user's alone; a failure here is left to the open.
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) private_files::ensureFolder(parent, false);
    if (path != ":memory:") private_files::ensureDatabase(path);

    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
    if (!db) throw DictionaryError::cannotOpen(error);
    // SQLite opens lazily: a folder, an unreadable file or one that is not a database only
    // shows itself at the first read. Reading the schema touches nothing, so such a file is
    // refused here before any statement could write to it. A file that another program holds
    // locked is a passing state, not a bad file: the store opens and its statements fail
    // softly until the lock is gone.
    sql::Statement probe(*db, "SELECT COUNT(*) FROM sqlite_master");
    if (!probe.step()) {
        const int code = sqlite3_errcode(db->handle());
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
            throw DictionaryError::cannotOpen(db->errorMessage());
    }
    return std::move(*db);
}

} // namespace

StudyStore::StudyStore(const std::string& path, DayClock clock)
    : db_(openDatabase(path)), clock_(std::move(clock)) {
    migrate();
}

void StudyStore::migrate() {
    // Each step is additive and its result is ignored: on a current file the column additions
    // fail because the columns exist, and change nothing (so those failures are not reported).
    db_.exec("PRAGMA journal_mode=WAL");
    bool baseComplete = db_.tryExec(kBaseScript);
    db_.tryExec("ALTER TABLE card ADD COLUMN updated_at INTEGER DEFAULT 0");
    db_.tryExec("ALTER TABLE review_log ADD COLUMN log_id TEXT");
    db_.tryExec("ALTER TABLE review_log ADD COLUMN origin TEXT DEFAULT ''");
    db_.exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_log_logid ON review_log(log_id)");
    // An old file stops the base script at the unique index, before `lookup_history` and
    // `cfg`; without this second pass the settings written in this session would be lost.
    if (!baseComplete) db_.exec(kBaseScript);
    db_.exec(kQuizScript);
    db_.exec(kQueryIndexScript);
    migrateSync();
    migrateTotals();
}

std::int64_t StudyStore::count(std::string_view sqlText, std::optional<std::int64_t> param) const {
    sql::Statement st(db_, sqlText);
    if (param) st.bind(1, *param);
    return st.step() ? st.int64(0) : 0;
}

std::optional<std::string> StudyStore::cfg(std::string_view key) const {
    sql::Statement st(db_, "SELECT v FROM cfg WHERE k=?");
    st.bind(1, study_detail::nonNull(key));
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

std::int64_t StudyStore::cfgInt(std::string_view key, std::int64_t fallback) const {
    auto value = cfg(key);
    if (!value) return fallback;
    return parseCfgInt(*value).value_or(fallback);
}

bool StudyStore::setCfg(std::string_view key, std::string_view value) {
    sql::Statement st(
        db_, "INSERT INTO cfg (k,v) VALUES (?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v");
    return st.bind(1, study_detail::nonNull(key)).bind(2, study_detail::nonNull(value)).run();
}

bool StudyStore::setCfgInt(std::string_view key, std::int64_t value) {
    return setCfg(key, std::to_string(value));
}

std::vector<StudyCard> StudyStore::rows(std::string_view sqlText,
                                        std::initializer_list<std::int64_t> params) const {
    std::vector<StudyCard> cards;
    sql::Statement st(db_, sqlText);
    if (!st.ok()) return cards;
    int index = 1;
    for (std::int64_t p : params)
        st.bind(index++, p);
    while (st.step()) {
        StudyCard card;
        card.id = st.int64(0);
        card.uid = st.textOr(1);
        card.front = st.textOr(2);
        card.am = st.textOr(3);
        card.gloss = st.textOr(4);
        card.state.stability = st.real(5);
        card.state.difficulty = st.real(6);
        card.state.reps = st.int64(7);
        card.state.lapses = st.int64(8);
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<std::string> StudyStore::texts(std::string_view sqlText, std::string_view first,
                                           std::int64_t second) const {
    std::vector<std::string> out;
    sql::Statement st(db_, sqlText);
    st.bind(1, study_detail::nonNull(first)).bind(2, second);
    while (st.step())
        out.push_back(st.textOr(0));
    return out;
}

} // namespace vesko
