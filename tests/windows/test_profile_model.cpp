// The profile's texts and cells, from a store snapshot or a hand-made one.

#include "windows/ProfileModel.h"

#include "core/Gamification.h"

#include "WindowsTestSupport.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace vesko;
using vesko::test::StoreFixture;

// A negative retention stands for no figure and shows a dash, while 0.0 is a real result and shows
// 0%. Halves round up: 0.875 is 87.5 percent and becomes 88%, and 0.874 becomes 87%.
TEST(ProfileModel, RetentionText) {
    const std::vector<std::pair<double, QString>> cases = {
        {0.874, "87%"}, {0.875, "88%"}, {-1.0, "—"}, {0.0, "0%"}, {1.0, "100%"}, {0.5, "50%"},
    };
    for (const auto& [r, text] : cases)
        EXPECT_EQ(ProfileModel::retentionText(r), text) << r;
}

TEST(ProfileModel, HeatLevels) {
    // The values sit on both sides of each step: 0, then 1 to 4, 5 to 9, and 10 or more. Level 3
    // is the top, however large the count.
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {0, 0}, {1, 1}, {4, 1}, {5, 2}, {9, 2}, {10, 3}, {250, 3},
    };
    for (const auto& [n, level] : cases)
        EXPECT_EQ(ProfileModel::heatLevel(n), level) << n;
}

TEST(ProfileModel, HeatRowsOfFifteen) {
    // Ninety days fill six rows of fifteen. The 91st opens a seventh, whose other fourteen cells
    // are padded with 0 so that it keeps the full width.
    std::vector<std::int64_t> days(90, 1);
    EXPECT_EQ(ProfileModel::heatRows(days).size(), 6u);
    days.push_back(7);
    const auto rows = ProfileModel::heatRows(days);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[6][0], 7);
    for (std::size_t c = 1; c < 15; ++c)
        EXPECT_EQ(rows[6][c], 0);
    EXPECT_TRUE(ProfileModel::heatRows({}).empty());
}

TEST(ProfileModel, LevelBarFraction) {
    EXPECT_DOUBLE_EQ(ProfileModel::levelFraction(0, 100), 0.0);
    EXPECT_DOUBLE_EQ(ProfileModel::levelFraction(150, 200), 0.75);
    EXPECT_DOUBLE_EQ(ProfileModel::levelFraction(200, 200), 1.0);
    // XP beyond the span is capped at a full bar.
    EXPECT_DOUBLE_EQ(ProfileModel::levelFraction(900, 200), 1.0);
    // A span of zero gives an empty bar instead of a division by zero.
    EXPECT_DOUBLE_EQ(ProfileModel::levelFraction(5, 0), 0.0);
}

TEST(ProfileModel, TextsOfASnapshot) {
    StoreFixture f;
    // Filled by hand so that the texts don't depend on the store. The display name stays unset to
    // reach the fallback.
    ProfileStats s;
    s.xpTotal = 250;
    s.level = 2;
    s.xpIntoLevel = 150;
    s.xpLevelSpan = 200;
    s.rankHan = "童生";
    s.rankName = "Đồng sinh";
    s.streak = 4;
    s.xpToday = 35;
    s.dailyGoal = 30;
    s.freezeAvailable = 1;
    s.avatarGlyph = "印";
    s.earnedBadges = {"streak3", "nightOwl"};
    ProfileModel m(*f.store, s);

    EXPECT_EQ(m.displayName(), "Người học");
    EXPECT_EQ(m.rankLine(), "Đồng sinh · Cấp 2");
    EXPECT_EQ(m.xpLine(), "150 / 200 XP  ·  250 tổng");
    EXPECT_EQ(m.streakChip(), "🔥 4");
    EXPECT_EQ(m.goalChip(), "🎯 35/30");
    EXPECT_EQ(m.freezeChip(), "❄ 1");
    EXPECT_EQ(m.badgeTitle(), "Huy hiệu · 2/13");

    s.displayName = "Lan";
    m.setStats(s);
    EXPECT_EQ(m.displayName(), "Lan");
}

TEST(ProfileModel, BadgeGrid) {
    StoreFixture f;
    ProfileStats s;
    s.earnedBadges = {"streak3", "nightOwl"};
    ProfileModel m(*f.store, s);
    const QVariantList rows = m.badgeRows();
    // Thirteen badges in rows of five take three rows; the last holds three badges and two filler
    // cells.
    ASSERT_EQ(rows.size(), 3);
    int badges = 0, empty = 0;
    for (const QVariant& row : rows) {
        const QVariantList cells = row.toList();
        ASSERT_EQ(cells.size(), 5);
        for (const QVariant& cell : cells) {
            const QVariantMap c = cell.toMap();
            if (c.value("empty").toBool()) {
                ++empty;
                continue;
            }
            // The running count doubles as the index, so the grid must list the badges row by row
            // in the order of Badges::all(). Fillers skip this line and don't advance it.
            const BadgeDef& def = Badges::all()[static_cast<std::size_t>(badges++)];
            EXPECT_EQ(c.value("code").toString().toStdString(), def.code);
            EXPECT_EQ(c.value("detail").toString().toStdString(), def.detail);
            EXPECT_EQ(c.value("earned").toBool(), def.code == "streak3" || def.code == "nightOwl");
        }
    }
    EXPECT_EQ(badges, 13);
    EXPECT_EQ(empty, 2);
    EXPECT_TRUE(rows[2].toList()[3].toMap().value("empty").toBool());
}

TEST(ProfileModel, GoalButtonsStoreTheGoalAndRefresh) {
    StoreFixture f;
    ProfileModel m(*f.store, f.store->profileStats());
    EXPECT_EQ(m.dailyGoal(), 20);
    int changes = 0;
    // Counts both setGoal calls below: repeating the stored goal still publishes a change.
    QObject::connect(&m, &ProfileModel::statsChanged, [&] { ++changes; });
    m.setGoal(50);
    EXPECT_EQ(m.dailyGoal(), 50);
    EXPECT_EQ(m.goalChip(), "🎯 0/50");
    // The goal is kept as text, in a single row.
    EXPECT_EQ(f.column("SELECT v FROM cfg WHERE k='daily_goal'"), std::vector<std::string>{"50"});
    m.setGoal(50); // the same goal again: the same value, the same page
    EXPECT_EQ(m.dailyGoal(), 50);
    EXPECT_EQ(changes, 2);
}

TEST(ProfileModel, ActionsCallTheirCallbacks) {
    StoreFixture f;
    // Calling an empty std::function throws, so study() has to tolerate a callback that was not
    // set.
    ProfileModel m(*f.store, {});
    m.study(); // nothing set: nothing happens
    int study = 0, quiz = 0;
    m.onStudy = [&] { ++study; };
    m.onQuiz = [&] { ++quiz; };
    m.study();
    m.quiz();
    m.quiz();
    EXPECT_EQ(study, 1);
    EXPECT_EQ(quiz, 2);
}

TEST(ProfileModel, HeatmapOfTheStore) {
    StoreFixture f;
    f.addNumberedCards(12);
    f.review(12);
    ProfileModel m(*f.store, f.store->profileStats());
    const QVariantList rows = m.heatmapRows();
    ASSERT_EQ(rows.size(), 6);
    // Today is the last of the 90 days: 12 reviews, full jade.
    EXPECT_EQ(rows[5].toList()[14].toInt(), 3);
    // The first cell is the oldest of the ninety days and has no reviews.
    EXPECT_EQ(rows[0].toList()[0].toInt(), 0);
    // These twelve reviews yield no retention figure, so the dash appears although the total is
    // 12.
    EXPECT_EQ(m.retentionText(), "—");
    EXPECT_EQ(m.totalReviews(), 12);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
