#pragma once
// Shared by the study store tests: a unique temporary folder per test, a clock the test moves,
// and a second connection for looking at (or preparing) the file directly.

#include "core/Sqlite.h"
#include "core/StudyScheduler.h"
#include "study/StudyStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace vesko::test {

class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() /
                ("vesko-study-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A clock that stands still until the test moves it. Times are whole seconds since 1970 UTC;
// the tests run with TZ=Asia/Ho_Chi_Minh (UTC+7, no daylight saving).
class TestClock {
public:
    explicit TestClock(std::int64_t seconds)
        : now_(std::make_shared<std::atomic<std::int64_t>>(seconds)) {}
    void set(std::int64_t seconds) { *now_ = seconds; }
    DayClock dayClock() const {
        auto now = now_;
        return DayClock([now] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now->load()));
        });
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

// 2024-03-10 12:00 in Hanoi (05:00 UTC). Its day number is that of 2024-03-09 in UTC.
inline constexpr std::int64_t kNoonMarch10 = 1710046800;
inline constexpr std::int64_t kDayMarch10 = 19791;

inline sql::Connection openRaw(const std::string& path) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
    if (!db) throw std::runtime_error(error);
    return std::move(*db);
}

inline std::int64_t queryInt(const sql::Connection& db, const std::string& sqlText) {
    sql::Statement st(db, sqlText);
    EXPECT_TRUE(st.ok()) << sqlText;
    return st.step() ? st.int64(0) : -999999;
}

inline std::optional<std::string> queryText(const sql::Connection& db, const std::string& sqlText) {
    sql::Statement st(db, sqlText);
    EXPECT_TRUE(st.ok()) << sqlText;
    return st.step() ? st.text(0) : std::nullopt;
}

// The card as the store's row reader would build it, read straight from the file: the first
// row that `where` selects, its parameters bound by `bind`.
template <typename Bind>
std::optional<StudyCard> rawCardWhere(const sql::Connection& raw, std::string_view where,
                                      Bind&& bind) {
    sql::Statement st(raw, "SELECT id, uid, front, am, gloss, stability, difficulty, reps, "
                           "lapses FROM card WHERE " +
                               std::string(where));
    bind(st);
    if (!st.step()) return std::nullopt;
    StudyCard c;
    c.id = st.int64(0);
    c.uid = st.textOr(1);
    c.front = st.textOr(2);
    c.am = st.textOr(3);
    c.gloss = st.textOr(4);
    c.state.stability = st.real(5);
    c.state.difficulty = st.real(6);
    c.state.reps = st.int64(7);
    c.state.lapses = st.int64(8);
    return c;
}

// A store over a fresh file with a test clock at noon of kDayMarch10.
struct StoreFixture : ::testing::Test {
    TempDir dir;
    TestClock clock{kNoonMarch10};
    std::string path = dir.file("study.sqlite");
    std::unique_ptr<StudyStore> store = std::make_unique<StudyStore>(path, clock.dayClock());
    sql::Connection raw = openRaw(path);

    // Inserts `n` plain cards "c0".."c<n-1>" with freq_rank equal to their number.
    void addCards(int n, const std::string& prefix = "c") {
        ASSERT_TRUE(raw.exec("BEGIN"));
        for (int i = 0; i < n; ++i) {
            sql::Statement st(raw, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                                   "added_day) VALUES (?, ?, ?, '', 'freq', ?, 0)");
            std::string uid = prefix + std::to_string(i);
            st.bind(1, std::string_view(uid))
                .bind(2, std::string_view(uid))
                .bind(3, std::string_view("am" + std::to_string(i)))
                .bind(4, std::int64_t{i});
            ASSERT_TRUE(st.run());
        }
        ASSERT_TRUE(raw.exec("COMMIT"));
    }
    StudyCard readCard(const std::string& uid) {
        auto card = rawCardWhere(raw, "uid=?",
                                 [&](sql::Statement& st) { st.bind(1, std::string_view(uid)); });
        if (!card) ADD_FAILURE() << "no card " << uid;
        return card.value_or(StudyCard{});
    }
};

} // namespace vesko::test
