/*
 * Pins the XP awards, level arithmetic, rank names, badge list and quiz modes to literal tables,
 * so a change to any of those values or texts has to be repeated here. The level tests build on
 * one another: xpToReach is checked against fixed numbers first, then serves as the reference for
 * level at thousands of thresholds. Extreme 64-bit inputs run through the same tables as ordinary
 * ones, which fixes clamping at the low end and saturation at the high end.
 */
#include "core/Gamification.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vesko {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(XP, Values) {
    EXPECT_EQ(XP::review, 10);
    EXPECT_EQ(XP::goodBonus, 5);
    EXPECT_EQ(XP::learned, 15);
    EXPECT_EQ(XP::quizCorrect, 2);
}

TEST(LevelSystem, XpToReach) {
    // The finite rows follow 50 * level * (level - 1): level 5 gives 50 * 5 * 4 = 1000. Levels of
    // 1 and below cost nothing. At level 2'000'000'000 the product is about 2e20, past the 64-bit
    // maximum of about 9.2e18, so the maximum itself is expected.
    const std::vector<std::pair<std::int64_t, std::int64_t>> table{
        {int64Min, 0},
        {-5, 0},
        {0, 0},
        {1, 0},
        {2, 100},
        {3, 300},
        {4, 600},
        {5, 1000},
        {10, 4500},
        {60, 177000},
        {1000, 49950000},
        // Thresholds beyond 64 bits saturate instead of wrapping.
        {int64Max, int64Max},
        {2'000'000'000, int64Max},
    };
    for (const auto& [level, xp] : table)
        EXPECT_EQ(LevelSystem::xpToReach(level), xp) << "level " << level;
}

TEST(LevelSystem, LevelAndProgress) {
    struct Row {
        std::int64_t xp;
        std::int64_t level;
        std::int64_t into;
        std::int64_t span;
        double fraction;
    };
    // into counts the XP gathered since the current level began, and span is the distance to the
    // next threshold. With 250 XP, level 2 began at 100 and level 3 begins at 300, so into is 150,
    // span is 200 and fraction 0.75. Negative XP reads as level 1 with nothing gathered.
    const std::vector<Row> table{
        {int64Min, 1, 0, 100, 0.0},
        {-1, 1, 0, 100, 0.0},
        {0, 1, 0, 100, 0.0},
        {1, 1, 1, 100, 0.01},
        {99, 1, 99, 100, 0.99},
        {100, 2, 0, 200, 0.0},
        {250, 2, 150, 200, 0.75},
        {299, 2, 199, 200, 0.995},
        {300, 3, 0, 300, 0.0},
        {177000, 60, 0, 6000, 0.0},
        {176999, 59, 5899, 5900, 5899.0 / 5900.0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE("xp " + std::to_string(row.xp));
        EXPECT_EQ(LevelSystem::level(row.xp), row.level);
        const LevelSystem::Progress p = LevelSystem::progress(row.xp);
        EXPECT_EQ(p.into, row.into);
        EXPECT_EQ(p.span, row.span);
        // Fractions such as 0.995 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(p.fraction, row.fraction, 1e-12);
    }
}

TEST(LevelSystem, LevelIsTheLargestReachedAtEveryThreshold) {
    // Around every threshold the closed-form start must be corrected to the exact level, also
    // where the double loses precision.
    std::vector<std::int64_t> levels;
    for (std::int64_t l = 1; l <= 3000; ++l)
        levels.push_back(l);
    // 429'496'730 is the last level whose threshold fits: 50 * 429496730 * 429496729 =
    // 9223372032559808500. Doubles of that size lie 1024 apart, so converting need and need - 1
    // gives the same double and only integer arithmetic can separate the two levels.
    for (std::int64_t l : {100'000, 10'000'000, 300'000'000, 429'496'729, 429'496'730})
        levels.push_back(l);
    for (std::int64_t l : levels) {
        const std::int64_t need = LevelSystem::xpToReach(l);
        EXPECT_EQ(LevelSystem::level(need), l) << "at threshold of " << l;
        // Level 1 starts at 0 XP and has no level below it: -1 XP still gives level 1, not 0.
        if (need > 0) {
            EXPECT_EQ(LevelSystem::level(need - 1), l - 1) << "below " << l;
        }
    }
    const std::int64_t top = LevelSystem::level(int64Max);
    EXPECT_LE(LevelSystem::xpToReach(top), int64Max);
    EXPECT_EQ(LevelSystem::xpToReach(top + 1), int64Max); // the next one does not fit
    // Near the maximum only bounds are asserted, not exact figures. A span of at least 1 keeps a
    // division by it defined.
    const LevelSystem::Progress p = LevelSystem::progress(int64Max);
    EXPECT_GE(p.into, 0);
    EXPECT_GE(p.span, 1);
    EXPECT_LE(p.fraction, 1.0);
}

TEST(LevelSystem, RanksTable) {
    const std::vector<LevelSystem::Rank> expected{
        {1, "童生", "Đồng sinh"}, {3, "秀才", "Tú tài"},        {6, "廩生", "Lẫm sinh"},
        {10, "舉人", "Cử nhân"},  {15, "貢士", "Cống sĩ"},      {18, "進士", "Tiến sĩ"},
        {20, "探花", "Thám hoa"}, {25, "榜眼", "Bảng nhãn"},    {30, "狀元", "Trạng nguyên"},
        {40, "翰林", "Hàn lâm"},  {50, "大學士", "Đại học sĩ"}, {60, "帝師", "Đế sư"},
    };
    EXPECT_EQ(LevelSystem::ranks(), expected);
    // XP at which each rank begins, matched by index with the ranks above: 探花 starts at level 20,
    // so 50 * 20 * 19 = 19000.
    const std::vector<std::int64_t> xpToReachRank{0,     300,   1500,  4500,  10500,  15300,
                                                  19000, 30000, 43500, 78000, 122500, 177000};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(LevelSystem::xpToReach(expected[i].minLevel), xpToReachRank[i]) << i;
}

TEST(LevelSystem, RankForLevel) {
    // A rank holds until the next one begins: level 17 is still 貢士, which starts at 15, because 進士
    // needs 18. Levels below 1 take the first rank and levels above 60 keep the last.
    const std::vector<std::tuple<std::int64_t, std::string, std::string>> table{
        {int64Min, "童生", "Đồng sinh"}, {0, "童生", "Đồng sinh"},     {1, "童生", "Đồng sinh"},
        {2, "童生", "Đồng sinh"},        {3, "秀才", "Tú tài"},        {5, "秀才", "Tú tài"},
        {6, "廩生", "Lẫm sinh"},         {17, "貢士", "Cống sĩ"},      {18, "進士", "Tiến sĩ"},
        {29, "榜眼", "Bảng nhãn"},       {59, "大學士", "Đại học sĩ"}, {60, "帝師", "Đế sư"},
        {61, "帝師", "Đế sư"},           {int64Max, "帝師", "Đế sư"},
    };
    for (const auto& [level, han, name] : table) {
        const LevelSystem::Rank& r = LevelSystem::rank(level);
        EXPECT_EQ(r.han, han) << "level " << level;
        EXPECT_EQ(r.name, name) << "level " << level;
    }
}

TEST(Badges, Thresholds) {
    // These numbers reappear in the badge codes and texts of the next test, such as 365 in
    // streak365, so the two tables have to change together.
    EXPECT_EQ(std::vector<std::int64_t>(Badges::streakDays.begin(), Badges::streakDays.end()),
              (std::vector<std::int64_t>{3, 7, 30, 100, 365}));
    EXPECT_EQ(std::vector<std::int64_t>(Badges::learnedCounts.begin(), Badges::learnedCounts.end()),
              (std::vector<std::int64_t>{100, 500, 1000}));
    EXPECT_EQ(
        std::vector<std::int64_t>(Badges::masteredCounts.begin(), Badges::masteredCounts.end()),
        (std::vector<std::int64_t>{50, 200}));
}

TEST(Badges, AllThirteenInDisplayOrder) {
    const std::vector<BadgeDef> expected{
        {"streak3", "火3", "Chuỗi 3 ngày", "Học 3 ngày liên tiếp"},
        {"streak7", "火7", "Chuỗi 7 ngày", "Học 7 ngày liên tiếp"},
        {"streak30", "火30", "Chuỗi 30 ngày", "Học 30 ngày liên tiếp"},
        {"streak100", "火100", "Chuỗi 100 ngày", "Học 100 ngày liên tiếp"},
        {"streak365", "火365", "Chuỗi 365 ngày", "Học 365 ngày liên tiếp"},
        {"learned100", "百字", "100 chữ", "Học 100 chữ"},
        {"learned500", "五百", "500 chữ", "Học 500 chữ"},
        {"learned1000", "千字", "1000 chữ", "Học 1000 chữ"},
        {"mastered50", "精50", "Thông 50", "50 chữ nhớ vững (>21 ngày)"},
        {"mastered200", "精200", "Thông 200", "200 chữ nhớ vững (>21 ngày)"},
        {"perfectDay", "全對", "Ngày hoàn hảo", "Một phiên toàn Được/Dễ"},
        {"earlyBird", "晨讀", "Sớm mai", "Học trước 7 giờ sáng"},
        {"nightOwl", "夜讀", "Đêm khuya", "Học sau 22 giờ"},
    };
    const std::vector<BadgeDef>& all = Badges::all();
    // Fatal on a mismatch, because the loop below indexes all by the length of expected.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all[i], expected[i]) << i << " " << all[i].code;
        EXPECT_EQ(all[i].id(), expected[i].code);
    }
    // Built once: later calls hand back the same list.
    EXPECT_EQ(&Badges::all(), &all);
    // A set drops repeats, so two badges sharing a code would leave it smaller than the list. id()
    // returns the code, so a repeated code would make two badges indistinguishable by id.
    std::set<std::string> codes;
    for (const BadgeDef& b : all)
        codes.insert(b.code);
    EXPECT_EQ(codes.size(), all.size());
}

TEST(QuizMode, RawValuesTitlesAndParsing) {
    const std::vector<std::tuple<QuizMode, std::string, std::string>> table{
        {QuizMode::amFromHan, "amFromHan", "Trắc nghiệm âm"},
        {QuizMode::hanFromAm, "hanFromAm", "Nhớ mặt chữ"},
        {QuizMode::typeAm, "typeAm", "Gõ âm"},
    };
    ASSERT_EQ(allQuizModes.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [mode, raw, text] = table[i];
        EXPECT_EQ(allQuizModes[i], mode);
        EXPECT_EQ(rawValue(mode), raw);
        EXPECT_EQ(title(mode), text);
        EXPECT_EQ(fromRaw<QuizMode>(raw), mode);
    }
    // Parsing is exact: another letter case, a blank at either end or the display title gives
    // nullopt instead of the nearest mode.
    for (const char* other : {"", "amfromhan", "AmFromHan", "typeAm ", " typeAm", "Gõ âm", "quiz"})
        EXPECT_EQ(fromRaw<QuizMode>(other), std::nullopt) << "'" << other << "'";
}

} // namespace
} // namespace vesko
