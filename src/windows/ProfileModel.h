#pragma once
// The learning profile's state: one ProfileStats snapshot of the study store, turned into the
// texts, bar fractions, activity cells and badge cells the profile page draws. The page computes
// nothing but layout.

// moc of Qt 6.4 cannot read the C++20 concepts in these headers; it needs none of them.
#ifndef Q_MOC_RUN
#include "study/StudyRecords.h"
#endif

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <vector>

namespace vesko {

class StudyStore;

class ProfileModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayName NOTIFY statsChanged)
    Q_PROPERTY(QString avatarGlyph READ avatarGlyph NOTIFY statsChanged)
    Q_PROPERTY(QString rankHan READ rankHan NOTIFY statsChanged)
    Q_PROPERTY(QString rankLine READ rankLine NOTIFY statsChanged)
    Q_PROPERTY(double xpFraction READ xpFraction NOTIFY statsChanged)
    Q_PROPERTY(QString xpLine READ xpLine NOTIFY statsChanged)
    Q_PROPERTY(QString streakChip READ streakChip NOTIFY statsChanged)
    Q_PROPERTY(QString goalChip READ goalChip NOTIFY statsChanged)
    Q_PROPERTY(QString freezeChip READ freezeChip NOTIFY statsChanged)
    Q_PROPERTY(qint64 dailyGoal READ dailyGoal NOTIFY statsChanged)
    Q_PROPERTY(qint64 bestStreak READ bestStreak NOTIFY statsChanged)
    Q_PROPERTY(qint64 totalReviews READ totalReviews NOTIFY statsChanged)
    Q_PROPERTY(qint64 learned READ learned NOTIFY statsChanged)
    Q_PROPERTY(QString retentionText READ retentionText NOTIFY statsChanged)
    Q_PROPERTY(QVariantList heatmapRows READ heatmapRows NOTIFY statsChanged)
    Q_PROPERTY(QVariantList badgeRows READ badgeRows NOTIFY statsChanged)
    Q_PROPERTY(QString badgeTitle READ badgeTitle NOTIFY statsChanged)

public:
    ProfileModel(StudyStore& store, ProfileStats stats, QObject* parent = nullptr);

    const ProfileStats& stats() const { return stats_; }
    void setStats(ProfileStats stats);

    QString displayName() const;
    QString avatarGlyph() const;
    QString rankHan() const;
    QString rankLine() const;
    double xpFraction() const;
    QString xpLine() const;
    QString streakChip() const;
    QString goalChip() const;
    QString freezeChip() const;
    qint64 dailyGoal() const { return stats_.dailyGoal; }
    qint64 bestStreak() const { return stats_.bestStreak; }
    qint64 totalReviews() const { return stats_.totalReviews; }
    qint64 learned() const { return stats_.learned; }
    QString retentionText() const { return retentionText(stats_.retention); }
    QVariantList heatmapRows() const;
    QVariantList badgeRows() const;
    QString badgeTitle() const;

    Q_INVOKABLE void study();
    Q_INVOKABLE void quiz();
    // Stores the daily XP goal and reads a fresh snapshot.
    Q_INVOKABLE void setGoal(int goal);

    std::function<void()> onStudy;
    std::function<void()> onQuiz;

    // "—" for a negative retention, else the rounded percentage ("87%").
    static QString retentionText(double retention);
    // 0 line, 1 jade 0.35, 2 jade 0.65, 3 full jade.
    static int heatLevel(std::int64_t reviews);
    // Rows of 15 day counts, the last row padded with zeros.
    static std::vector<std::vector<std::int64_t>> heatRows(const std::vector<std::int64_t>& days);
    // The fill fraction of the level bar: min(1, into / span), 0 for a span below 1.
    static double levelFraction(std::int64_t into, std::int64_t span);

signals:
    void statsChanged();

private:
    StudyStore& store_;
    ProfileStats stats_;
};

} // namespace vesko
