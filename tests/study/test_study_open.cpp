// Opening, migrating and refusing files; the settings integer rule; texts and 64-bit values that
// must come back unchanged.

#include "DictFixture.h"

#include "core/DictionaryError.h"
#include "core/DictionaryStore.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace vesko::test;

namespace {

std::string schemaOf(const sql::Connection& db) {
    sql::Statement st(db,
                      "SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_master "
                      "ORDER BY type, name");
    std::string out;
    while (st.step())
        out += st.textOr(0) + "\n";
    return out;
}

std::vector<std::string> names(const sql::Connection& db, const std::string& type) {
    sql::Statement st(db, "SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE "
                          "'sqlite_%' ORDER BY name");
    st.bind(1, std::string_view(type));
    std::vector<std::string> out;
    while (st.step())
        out.push_back(st.textOr(0));
    return out;
}

const std::vector<std::string> kTables = {
    "badge",          "card",        "cfg",       "lookup_history", "quiz_log",     "review_log",
    "sync_card_seen", "total_count", "total_due", "total_log_card", "total_log_day"};
const std::vector<std::string> kTriggers = {
    "total_card_delete", "total_card_insert", "total_card_update",
    "total_log_delete",  "total_log_insert",  "total_log_update",
    "total_quiz_delete", "total_quiz_insert", "total_quiz_update"};

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(StudyStoreOpen, CreatesFolderTablesAndIndexesAndReopensUnchanged) {
    TempDir dir;
    const std::string path = (dir.path() / "a" / "b" / "study.sqlite").string();
    std::string schemaBefore;
    {
        StudyStore store(path);
        store.addLookupCard("char:學", "學", "Học", "learn");
        auto raw = openRaw(path);
        EXPECT_EQ(names(raw, "table"), kTables);
        EXPECT_EQ(names(raw, "index"),
                  (std::vector<std::string>{"idx_card_due", "idx_card_due_open", "idx_card_new",
                                            "idx_log_card", "idx_log_day", "idx_log_logid",
                                            "idx_quiz_day", "idx_quiz_logid"}));
        EXPECT_EQ(names(raw, "trigger"), kTriggers);
        EXPECT_EQ(queryText(raw, "PRAGMA journal_mode"), "wal");
        schemaBefore = schemaOf(raw);
    }
    StudyStore again(path);
    auto raw = openRaw(path);
    EXPECT_EQ(schemaOf(raw), schemaBefore);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card"), 1);
}

// Files of the first format: `card` without `updated_at`, `review_log` without `log_id` and
// `origin`; once also without the lookup history and the settings table.
TEST(StudyStoreOpen, MigratesAnOldFileKeepingItsRows) {
    for (bool withCfg : {true, false}) {
        SCOPED_TRACE(withCfg ? "old file with cfg" : "old file without cfg");
        TempDir dir;
        const std::string path = dir.file(withCfg ? "with.sqlite" : "without.sqlite");
        {
            auto old = openRaw(path);
            ASSERT_TRUE(old.exec(R"(
CREATE TABLE card (id INTEGER PRIMARY KEY, uid TEXT UNIQUE, front TEXT NOT NULL, am TEXT,
  gloss TEXT, source TEXT, freq_rank INTEGER, added_day INTEGER, stability REAL DEFAULT 0,
  difficulty REAL DEFAULT 0, reps INTEGER DEFAULT 0, lapses INTEGER DEFAULT 0,
  state TEXT DEFAULT 'new', due INTEGER DEFAULT 0, last_day INTEGER DEFAULT 0,
  suspended INTEGER DEFAULT 0);
CREATE INDEX idx_card_due ON card(reps, due);
CREATE TABLE review_log (id INTEGER PRIMARY KEY, card_uid TEXT NOT NULL, ts INTEGER, day INTEGER,
  rating INTEGER, elapsed INTEGER, interval INTEGER, synced INTEGER DEFAULT 0);
INSERT INTO card (uid, front, am, gloss, source, freq_rank, added_day, stability, reps, due,
  last_day) VALUES ('char:人', '人', 'nhân', 'person', 'freq', 0, 19000, 3.5, 2, 19010, 19005);
INSERT INTO review_log (card_uid, ts, day, rating, elapsed, interval)
  VALUES ('char:人', 1641600000, 19005, 3, 2, 5);
)"));
            if (withCfg) {
                ASSERT_TRUE(old.exec("CREATE TABLE cfg (k TEXT PRIMARY KEY, v TEXT);"
                                     "INSERT INTO cfg VALUES ('streak', '4');"
                                     "CREATE TABLE lookup_history (key TEXT PRIMARY KEY, "
                                     "sample_zh TEXT, n INTEGER DEFAULT 1, first_at INTEGER, "
                                     "last_at INTEGER, added INTEGER DEFAULT 0);"));
            }
        }

        StudyStore store(path);
        auto raw = openRaw(path);
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM pragma_table_info('card') WHERE "
                                "name='updated_at' AND dflt_value='0'"),
                  1);
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM pragma_table_info('review_log') WHERE "
                                "name='log_id' AND dflt_value IS NULL"),
                  1);
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM pragma_table_info('review_log') WHERE "
                                "name='origin' AND dflt_value=''''''"),
                  1);
        EXPECT_EQ(queryInt(raw, "SELECT \"unique\" FROM pragma_index_list('review_log') WHERE "
                                "name='idx_log_logid'"),
                  1);
        EXPECT_EQ(names(raw, "table"), kTables);

        // The rows are kept and take the declared defaults.
        EXPECT_EQ(queryText(raw, "SELECT uid || '|' || am || '|' || reps || '|' || due || '|' || "
                                 "updated_at FROM card"),
                  "char:人|nhân|2|19010|0");
        EXPECT_EQ(queryText(raw, "SELECT card_uid || '|' || ts || '|' || IFNULL(log_id, 'null') "
                                 "|| '|[' || origin || ']' FROM review_log"),
                  "char:人|1641600000|null|[]");
        EXPECT_EQ(store.summary(19010).dueReviews, 1);
        EXPECT_EQ(store.summary(19010).streak, withCfg ? 4 : 0);
        // The running totals start from the rows already there.
        EXPECT_EQ(names(raw, "trigger"), kTriggers);
        EXPECT_EQ(store.summary(19010).learned, 1);
        EXPECT_EQ(store.xpTotal(), 10 + 5 + 15);
        EXPECT_EQ(store.profileStats(19010).retention, 1.0);

        // Settings written in this first session are kept.
        store.setCfg("daily_goal", "30");
        EXPECT_EQ(store.dailyGoal(), 30);
        EXPECT_EQ(store.countInDeck({"char:人"}), 1);
    }
}

TEST(StudyStoreOpen, RefusesWhatIsNotADatabaseAndLeavesItUntouched) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder.sqlite");
    const std::string text = dir.file("notes.sqlite");
    std::ofstream(text, std::ios::binary) << "this is not a database, just some notes\n";
    // A database header followed by garbage: the file looks like SQLite but its schema page is
    // unreadable.
    const std::string corrupt = dir.file("corrupt.sqlite");
    {
        std::string bytes("SQLite format 3\0", 16);
        bytes += std::string(4080, '\x5a');
        std::ofstream(corrupt, std::ios::binary) << bytes;
    }
    const std::string underAFile = (dir.path() / "notes.sqlite" / "study.sqlite").string();

    for (const std::string& path : {dir.file("folder.sqlite"), text, corrupt, underAFile}) {
        SCOPED_TRACE(path);
        const std::string before = std::filesystem::is_regular_file(path) ? readBytes(path) : "";
        try {
            StudyStore store(path);
            ADD_FAILURE() << "opened";
        } catch (const DictionaryError& e) {
            EXPECT_EQ(e.kind(), DictionaryError::Kind::cannotOpen);
            EXPECT_FALSE(e.message().empty());
        }
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(readBytes(path), before);
        }
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.sqlite"));
}

// Permissions do not stop root, so as root the open runs in a child that drops to "nobody".
TEST(StudyStoreOpen, RefusesAnUnreadableFile) {
    TempDir dir;
    const std::string path = dir.file("locked.sqlite");
    {
        StudyStore store(path);
        store.addLookupCard("char:人", "人", "Nhân", "");
    }
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    const std::string before = readBytes(path);
    std::filesystem::permissions(path, std::filesystem::perms::none);

    auto tryOpen = [&path]() -> int {
        try {
            StudyStore store(path);
            return 1;
        } catch (const DictionaryError& e) {
            return e.kind() == DictionaryError::Kind::cannotOpen && !e.message().empty() ? 0 : 2;
        } catch (...) {
            return 3;
        }
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(tryOpen(), 0);
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
            ::_exit(tryOpen());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2/3: wrong error, 4: could not drop root";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(StoreFixture, SettingsIntegersFollowTheStrictRule) {
    struct Case {
        std::optional<std::string> stored;
        std::int64_t goal;
    };
    const Case cases[] = {
        {std::nullopt, 20},
        {"30", 30},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 20},
        {"-9223372036854775809", 20},
        {"99999999999999999999999", 20},
        {"", 20},
        {"abc", 20},
        {" 7", 20},
        {"7 ", 20},
        {"+", 20},
        {"-", 20},
        {"+-3", 20},
        {"--3", 20},
        {"1e3", 20},
        {"0x10", 20},
        {"3.0", 20},
        {"\xd9\xa3", 20}, // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? "'" + *c.stored + "'" : "NULL");
        sql::Statement st(raw, "INSERT OR REPLACE INTO cfg (k, v) VALUES ('daily_goal', ?)");
        st.bind(1, c.stored);
        ASSERT_TRUE(st.run());
        EXPECT_EQ(store->dailyGoal(), c.goal);
    }
    ASSERT_TRUE(raw.exec("DELETE FROM cfg WHERE k='daily_goal'"));
    EXPECT_EQ(store->dailyGoal(), 20);

    // setCfg replaces an existing value.
    store->setCfg("daily_goal", "50");
    store->setCfg("daily_goal", "10");
    EXPECT_EQ(store->dailyGoal(), 10);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM cfg WHERE k='daily_goal'"), 1);

    store->setCfg("streak", "twelve");
    store->setCfg("best_streak", " 5");
    EXPECT_EQ(store->summary(kDayMarch10).streak, 0);
    EXPECT_EQ(store->summary(kDayMarch10).bestStreak, 0);
}

TEST_F(StoreFixture, TextsOfAnyKindRoundTripUnchanged) {
    const std::string longText = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i)
            s += "漢\xcc\x81"; // a Hán character with a combining mark
        return s;
    }();
    struct Case {
        std::string uid, front, am, gloss;
    };
    const std::vector<Case> cases = {
        {"char:𠀋", "𠀋", "Đường, đàng", "a plane (U+2000B, outside the BMP)"},
        {"phrase:👩‍👩‍👧 家", "👩‍👩‍👧 家", "",
         "family: emoji ZWJ sequence"},
        {"phrase:e\xcc\x81", "e\xcc\x81", "é", "decomposed and composed stay as given"},
        {std::string("phrase:nul\0inside", 17), std::string("nul\0inside", 10), "a\tb\nc",
         "'; DROP TABLE card; --"},
        {"phrase:" + longText, longText, longText, longText},
        {"phrase:\xff\xfe", "\xff\xfe", "\xc0", "bytes that are not UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(store->addLookupCard(c.uid, c.front, c.am, c.gloss));

    auto cards = store->queue(kDayMarch10);
    ASSERT_EQ(cards.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Same freq_rank for all lookup cards: match by uid.
        auto it = std::find_if(cards.begin(), cards.end(),
                               [&](const StudyCard& s) { return s.uid == cases[i].uid; });
        ASSERT_NE(it, cards.end()) << i;
        EXPECT_EQ(it->front, cases[i].front) << i;
        EXPECT_EQ(it->am, cases[i].am) << i;
        EXPECT_EQ(it->gloss, cases[i].gloss) << i;
    }
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card"), static_cast<std::int64_t>(cases.size()));
}

TEST_F(StoreFixture, NullTextsReadAsEmptyAndIsNewFollowsReps) {
    ASSERT_TRUE(raw.exec("INSERT INTO card (uid, front, am, gloss, freq_rank, reps, due) VALUES "
                         "('u1', 'A', NULL, NULL, 1, 2, 0), ('u2', 'B', NULL, 'g', 2, 0, 0)"));
    auto cards = store->queue(kDayMarch10);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].uid, "u1");
    EXPECT_EQ(cards[0].am, "");
    EXPECT_EQ(cards[0].gloss, "");
    EXPECT_FALSE(cards[0].isNew());
    EXPECT_EQ(cards[0].state.intervalDays, 0);
    EXPECT_EQ(cards[1].gloss, "g");
    EXPECT_TRUE(cards[1].isNew());
}

TEST_F(StoreFixture, TimesAfter2038AreKeptWhole) {
    const std::int64_t in2040 = 2210000000; // 2040-01-13, past the 32-bit range
    clock.set(in2040);
    addCards(1);
    const std::int64_t day = (in2040 + 7 * 3600) / 86400 - 1;
    store->grade(readCard("c0"), Rating::good, day);
    store->recordQuiz("c0", QuizMode::typeAm, true, 0, day);
    store->setCfg("best_streak", "3");
    store->evaluateBadges(day);
    EXPECT_EQ(queryInt(raw, "SELECT ts FROM review_log"), in2040);
    EXPECT_EQ(queryInt(raw, "SELECT updated_at FROM card"), in2040);
    EXPECT_EQ(queryInt(raw, "SELECT ts FROM quiz_log"), in2040);
    EXPECT_EQ(queryInt(raw, "SELECT earned_at FROM badge"), in2040);
    EXPECT_EQ(store->profileStats(day).xpToday, 10 + 5 + 2);
}

// Tables that vanish under the store (another program, a damaged file): every operation falls
// back to its neutral result instead of throwing or crashing.
TEST_F(StoreFixture, OperationsOnAMissingSchemaGiveNeutralResults) {
    addCards(3);
    const StudyCard card = readCard("c0");
    ASSERT_TRUE(raw.exec("DROP TABLE card; DROP TABLE review_log; DROP TABLE cfg; "
                         "DROP TABLE quiz_log; DROP TABLE badge; DROP TABLE lookup_history;"));
    EXPECT_NO_THROW({
        DictionaryStore dict(realDictionaryPath());
        store->seedIfEmpty(dict);
        store->recordLookup("人", "人");
        EXPECT_FALSE(store->addLookupCard("char:人", "人", "Nhân", ""));
        EXPECT_EQ(store->addLessonCards({{"l:1", "一", std::nullopt, std::nullopt, 1}}), 0);
        EXPECT_EQ(store->countInDeck({"c0"}), 0);
        EXPECT_TRUE(store->queue(kDayMarch10).empty());
        store->grade(card, Rating::good, kDayMarch10);
        EXPECT_EQ(store->summary(kDayMarch10), StudySummary{});
        EXPECT_EQ(store->xpTotal(), 0);
        EXPECT_EQ(store->dailyGoal(), 20);
        store->setCfg("daily_goal", "30");
        EXPECT_TRUE(store->earnedBadges().empty());
        EXPECT_TRUE(store->evaluateBadges(kDayMarch10).empty());
        const ProfileStats p = store->profileStats(kDayMarch10);
        EXPECT_EQ(p.heatmap, std::vector<std::int64_t>(90, 0));
        EXPECT_EQ(p.retention, -1.0);
        EXPECT_EQ(p.avatarGlyph, "印");
        EXPECT_TRUE(store->quizPool(40).empty());
        EXPECT_TRUE(store->distractorReadings("c0", 3).empty());
        EXPECT_TRUE(store->distractorFronts("c0", 3).empty());
        store->recordQuiz("c0", QuizMode::typeAm, true, 0, kDayMarch10);
    });
}

// A file that another program holds locked for longer than the busy wait is not a bad file: the
// store opens, and once the lock is gone it migrates and works as usual.
TEST(StudyStoreOpen, OpensAFileThatIsLockedForAWhile) {
    TempDir dir;
    const std::string path = dir.file("busy.sqlite");
    { StudyStore first(path); }
    auto holder = std::make_unique<sql::Connection>(openRaw(path));
    ASSERT_TRUE(holder->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"));
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        holder->exec("COMMIT");
        holder.reset();
    });
    std::unique_ptr<StudyStore> store;
    EXPECT_NO_THROW(store = std::make_unique<StudyStore>(path));
    release.join();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->addLookupCard("char:人", "人", "Nhân", ""));
    EXPECT_EQ(store->summary().total, 1);
}

// The study file, its write-ahead log and its shared memory are the user's alone, also when the
// file was left more open by an earlier version; a folder the store makes is 0700.
TEST(StudyStoreOpen, KeepsItsFilesPrivate) {
    const mode_t savedUmask = ::umask(022);
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    TempDir dir;
    const std::string fresh = (dir.path() / "KestrovLookup" / "study.sqlite").string();
    {
        StudyStore store(fresh);
        store.addLookupCard("char:學", "學", "Học", "learn");
        EXPECT_EQ(modeOf((dir.path() / "KestrovLookup").string()), 0700);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(fresh + suffix), 0600) << "study.sqlite" << suffix;
    }

    const std::string loose = dir.file("loose.sqlite");
    {
        StudyStore store(loose);
        store.addLookupCard("char:學", "學", "Học", "learn");
        // A crash leaves the log and the shared memory behind with the file's mode.
        for (const char* suffix : {"", "-wal", "-shm"})
            ::chmod((loose + suffix).c_str(), 0644);
        StudyStore again(loose);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(loose + suffix), 0600) << "loose.sqlite" << suffix;
    }
    ::umask(savedUmask);
}
