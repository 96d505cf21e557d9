/*
 * Turns XP into a level, the progress within it and a scholar rank, and builds the badge list. The
 * calculations rest on one threshold formula: level searches for the largest level it allows, and
 * progress measures the XP between two neighbouring thresholds. Thresholds too large for 64 bits
 * count as unreachable in the search but saturate for callers of xpToReach. The rank and badge
 * tables are built on first use and handed out by reference.
 */
#include "core/Gamification.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesko {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// 50 (L - 1) L for L >= 1, or nothing when it does not fit in 64 bits.
std::optional<std::int64_t> exactXpToReach(std::int64_t level) {
    std::int64_t product = 0;
    // Level 3 gives 2 * 3 = 6, then 6 * 50 = 300 XP. Both steps are checked because the first
    // product can fit where the second does not. Callers pass levels of at least 1, so level - 1
    // cannot overflow.
    if (__builtin_mul_overflow(level - 1, level, &product)) return std::nullopt;
    if (__builtin_mul_overflow(product, std::int64_t{50}, &product)) return std::nullopt;
    return product;
}

// Whether `level` is reached with `xp`; a level whose threshold overflows is never reached.
bool reaches(std::int64_t level, std::int64_t xp) {
    const auto need = exactXpToReach(level);
    return need && *need <= xp;
}

} // namespace

const std::vector<LevelSystem::Rank>& LevelSystem::ranks() {
    static const std::vector<Rank> table{
        {1, "童生", "Đồng sinh"}, {3, "秀才", "Tú tài"},        {6, "廩生", "Lẫm sinh"},
        {10, "舉人", "Cử nhân"},  {15, "貢士", "Cống sĩ"},      {18, "進士", "Tiến sĩ"},
        {20, "探花", "Thám hoa"}, {25, "榜眼", "Bảng nhãn"},    {30, "狀元", "Trạng nguyên"},
        {40, "翰林", "Hàn lâm"},  {50, "大學士", "Đại học sĩ"}, {60, "帝師", "Đế sư"},
    };
    return table;
}

std::int64_t LevelSystem::xpToReach(std::int64_t level) {
    return exactXpToReach(std::max<std::int64_t>(level, 1)).value_or(int64Max);
}

std::int64_t LevelSystem::level(std::int64_t forXP) {
    if (forXP < 1) return 1;
    // Start from the root of 50 L (L - 1) = XP and step to the exact answer, since the double
    // can be off by one for large XP.
    const double root = (1.0 + std::sqrt(1.0 + static_cast<double>(forXP) / 12.5)) / 2.0;
    auto l = std::max<std::int64_t>(static_cast<std::int64_t>(root), 1);
    // Ends even for the largest XP, since reaches is false once a threshold overflows.
    while (reaches(l + 1, forXP))
        ++l;
    while (l > 1 && !reaches(l, forXP))
        --l;
    return l;
}

LevelSystem::Progress LevelSystem::progress(std::int64_t forXP) {
    // 450 XP is level 3, which runs from 300 to 600: into is 150, span 300 and fraction 0.5.
    const std::int64_t l = level(forXP);
    const std::int64_t base = xpToReach(l);
    const std::int64_t next = xpToReach(l + 1);
    Progress p;
    // Negative XP is level 1 with a base of 0, so the difference is clamped to 0.
    p.into = std::max<std::int64_t>(forXP - base, 0);
    // At least 1, so the division below cannot be by zero.
    p.span = std::max<std::int64_t>(next - base, 1);
    p.fraction = std::min(static_cast<double>(p.into) / static_cast<double>(p.span), 1.0);
    return p;
}

const LevelSystem::Rank& LevelSystem::rank(std::int64_t forLevel) {
    const auto& table = ranks();
    const Rank* found = &table.front();
    // The last match wins, which relies on the table's ascending minLevel: level 12 passes 1, 3, 6
    // and 10 but not 15, so it gets the rank of 10.
    for (const Rank& r : table)
        if (r.minLevel <= forLevel) found = &r;
    return *found;
}

const std::vector<BadgeDef>& Badges::all() {
    static const std::vector<BadgeDef> badges = [] {
        std::vector<BadgeDef> list;
        // The order of the pushes is the display order. Codes are built from the numbers
        // ("streak7"), so changing a number also changes the badge's stored identity.
        for (std::int64_t n : streakDays) {
            const std::string num = std::to_string(n);
            list.push_back({"streak" + num, "火" + num, "Chuỗi " + num + " ngày",
                            "Học " + num + " ngày liên tiếp"});
        }
        // The learned titles are words for the numbers, not the digits.
        constexpr std::array<const char*, learnedCounts.size()> learnedHan{"百字", "五百", "千字"};
        // Titles pair with counts by index. A count added without its title would leave a null
        // pointer here, which std::string must not be built from.
        for (std::size_t i = 0; i < learnedCounts.size(); ++i) {
            const std::string num = std::to_string(learnedCounts[i]);
            list.push_back({"learned" + num, learnedHan[i], num + " chữ", "Học " + num + " chữ"});
        }
        for (std::int64_t n : masteredCounts) {
            const std::string num = std::to_string(n);
            list.push_back(
                {"mastered" + num, "精" + num, "Thông " + num, num + " chữ nhớ vững (>21 ngày)"});
        }
        list.push_back({"perfectDay", "全對", "Ngày hoàn hảo", "Một phiên toàn Được/Dễ"});
        list.push_back({"earlyBird", "晨讀", "Sớm mai", "Học trước 7 giờ sáng"});
        list.push_back({"nightOwl", "夜讀", "Đêm khuya", "Học sau 22 giờ"});
        return list;
    }();
    return badges;
}

} // namespace vesko
