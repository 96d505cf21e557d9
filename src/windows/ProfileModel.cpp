/*
 * Formats one held statistics snapshot into the values the profile page binds to, computing them
 * anew on each read. setStats replaces the whole snapshot and emits the one signal the properties
 * share, so the bindings refresh together. A changed goal takes the same route: it is written to
 * the store and comes back in a new snapshot. Study and quiz requests are passed to callbacks,
 * which may be unset.
 */
#include "windows/ProfileModel.h"

#include "core/Gamification.h"
#include "study/StudyStore.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesko {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
QString n(std::int64_t v) {
    return QString::number(v);
}

constexpr std::size_t heatColumns = 15;
constexpr std::size_t badgeColumns = 5;

} // namespace

ProfileModel::ProfileModel(StudyStore& store, ProfileStats stats, QObject* parent)
    : QObject(parent), store_(store), stats_(std::move(stats)) {}

void ProfileModel::setStats(ProfileStats stats) {
    stats_ = std::move(stats);
    emit statsChanged();
}

QString ProfileModel::displayName() const {
    return stats_.displayName.empty() ? QStringLiteral("Người học") : q(stats_.displayName);
}

QString ProfileModel::avatarGlyph() const {
    return q(stats_.avatarGlyph);
}

QString ProfileModel::rankHan() const {
    return q(stats_.rankHan);
}

QString ProfileModel::rankLine() const {
    return q(stats_.rankName) + QStringLiteral(" · Cấp ") + n(stats_.level);
}

double ProfileModel::levelFraction(std::int64_t into, std::int64_t span) {
    // This guard also keeps the division away from zero. With a span of 120, 30 gives 0.25, 150 is
    // clamped to 1 and a negative amount to 0.
    if (span < 1) return 0;
    return std::clamp(static_cast<double>(into) / static_cast<double>(span), 0.0, 1.0);
}

double ProfileModel::xpFraction() const {
    return levelFraction(stats_.xpIntoLevel, stats_.xpLevelSpan);
}

QString ProfileModel::xpLine() const {
    return n(stats_.xpIntoLevel) + QStringLiteral(" / ") + n(stats_.xpLevelSpan) +
           QStringLiteral(" XP  ·  ") + n(stats_.xpTotal) + QStringLiteral(" tổng");
}

QString ProfileModel::streakChip() const {
    return QStringLiteral("🔥 ") + n(stats_.streak);
}

QString ProfileModel::goalChip() const {
    return QStringLiteral("🎯 ") + n(stats_.xpToday) + QStringLiteral("/") + n(stats_.dailyGoal);
}

QString ProfileModel::freezeChip() const {
    return QStringLiteral("❄ ") + n(stats_.freezeAvailable);
}

QString ProfileModel::retentionText(double retention) {
    // NaN needs its own test because it compares false with 0 and would otherwise reach the
    // integer cast. A retention of 0.874 becomes 87.4 and shows as 87%.
    if (retention < 0 || std::isnan(retention)) return QStringLiteral("—");
    return QString::number(static_cast<long long>(std::round(retention * 100))) +
           QStringLiteral("%");
}

int ProfileModel::heatLevel(std::int64_t reviews) {
    // The thresholds run from high to low, so the first match wins: 7 reviews miss 10, reach 5 and
    // give level 2.
    if (reviews >= 10) return 3;
    if (reviews >= 5) return 2;
    if (reviews >= 1) return 1;
    return 0;
}

std::vector<std::vector<std::int64_t>>
ProfileModel::heatRows(const std::vector<std::int64_t>& days) {
    // The division rounds up: 31 days give (31 + 14) / 15 = 3 rows, the last with one day and 14
    // zeros. No days give no rows.
    std::vector<std::vector<std::int64_t>> rows((days.size() + heatColumns - 1) / heatColumns,
                                                std::vector<std::int64_t>(heatColumns, 0));
    // Days fill row by row, so index 17 lands in row 1, column 2.
    for (std::size_t i = 0; i < days.size(); ++i)
        rows[i / heatColumns][i % heatColumns] = days[i];
    return rows;
}

QVariantList ProfileModel::heatmapRows() const {
    QVariantList out;
    for (const auto& row : heatRows(stats_.heatmap)) {
        QVariantList cells;
        for (std::int64_t c : row)
            cells << heatLevel(c);
        // The explicit QVariant keeps the row nested; streaming a bare list into another list
        // would append its cells one by one.
        out << QVariant(cells);
    }
    return out;
}

QVariantList ProfileModel::badgeRows() const {
    const std::vector<BadgeDef>& all = Badges::all();
    QVariantList out;
    // Rounded up like the heat rows: 12 badges would give (12 + 4) / 5 = 3 rows, the last with two
    // badges and three filler cells.
    const std::size_t rows = (all.size() + badgeColumns - 1) / badgeColumns;
    for (std::size_t r = 0; r < rows; ++r) {
        QVariantList cells;
        for (std::size_t c = 0; c < badgeColumns; ++c) {
            const std::size_t i = r * badgeColumns + c;
            QVariantMap cell;
            if (i < all.size()) {
                const BadgeDef& b = all[i];
                cell[QStringLiteral("empty")] = false;
                cell[QStringLiteral("code")] = q(b.code);
                cell[QStringLiteral("han")] = q(b.han);
                cell[QStringLiteral("name")] = q(b.name);
                cell[QStringLiteral("detail")] = q(b.detail);
                cell[QStringLiteral("earned")] = stats_.earnedBadges.count(b.code) > 0;
            } else {
                // Filler cells keep every row five wide and carry no other key, so a reader must
                // test "empty" before using the rest.
                cell[QStringLiteral("empty")] = true;
            }
            cells << QVariant(cell);
        }
        out << QVariant(cells);
    }
    return out;
}

QString ProfileModel::badgeTitle() const {
    return QStringLiteral("Huy hiệu · ") +
           n(static_cast<std::int64_t>(stats_.earnedBadges.size())) + QStringLiteral("/") +
           n(static_cast<std::int64_t>(Badges::all().size()));
}

void ProfileModel::study() {
    if (onStudy) onStudy();
}

void ProfileModel::quiz() {
    if (onQuiz) onQuiz();
}

void ProfileModel::setGoal(int goal) {
    store_.setCfg("daily_goal", std::to_string(goal));
    // The snapshot is read after the write and not patched here, so the page shows what the store
    // reports.
    setStats(store_.profileStats());
}

} // namespace vesko
