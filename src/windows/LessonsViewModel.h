#pragma once
// The lessons window's state: the curated lessons of the feed, sorted by tier, position and id,
// how many of each lesson's items already stand in the deck, and the action that adds a lesson's
// missing items. The feed is fetched through a function handed in, so the model runs without the
// network in tests.

#include "windows/LessonsService.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vesko {

class StudyStore;

class LessonsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int lessonCount READ lessonCount NOTIFY lessonsChanged)
    // One row per lesson, in list order, with everything a lesson card shows.
    Q_PROPERTY(QAbstractListModel* rows READ rowModel CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY failedChanged)

public:
    // What one fetch of the feed gives: the lessons, and whether the request or the reply failed
    // (as opposed to a feed that holds no lessons).
    struct FeedResult {
        std::vector<Lesson> lessons;
        bool failed = false;
    };
    using Fetch = std::function<void(std::function<void(FeedResult)>)>;

    // What a lesson card shows.
    struct Row {
        QString header; // the tier header above the card, empty when none
        QString glyph;
        QString title;
        QString countLine;
        QString preview;
        QString buttonLabel;
        bool hasItems = false;
        bool done = false;
    };

    LessonsViewModel(StudyStore& store, Fetch fetch, QObject* parent = nullptr);
    ~LessonsViewModel() override;

    const std::vector<Lesson>& lessons() const { return lessons_; }
    const std::map<std::int64_t, std::int64_t>& inDeck() const { return inDeck_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    int lessonCount() const { return static_cast<int>(lessons_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    QAbstractListModel* rowModel() const;
    QString emptyTitle() const;

    // Starts fetching the feed; the lessons and counts change when the reply arrives.
    Q_INVOKABLE void load();
    // Adds the missing items of the lesson at `position` of `lessons`.
    Q_INVOKABLE void add(int position);

    std::function<void()> onAdded;

    // Ascending by tier, then ord, then id (absent tier and ord count as 0); stable.
    static void sortLessons(std::vector<Lesson>& lessons);
    // "Nhóm n" for a tier of at least 1, else "Cơ bản".
    static QString tierHeader(const std::optional<std::int64_t>& tier);
    static QString glyph(const Lesson& lesson);
    static QString countLine(const Lesson& lesson, std::int64_t have);
    static QString preview(const Lesson& lesson);
    static bool done(const Lesson& lesson, std::int64_t have);

    std::int64_t have(const Lesson& lesson) const;

signals:
    void loadingChanged();
    void failedChanged();
    void lessonsChanged();
    void rowsChanged();

private:
    void recompute(bool lessonsReplaced);
    void rebuildRows(bool lessonsReplaced);
    void setLoading(bool l);
    void setFailed(bool f);

    StudyStore& store_;
    Fetch fetch_;
    std::vector<Lesson> lessons_;
    bool loading_ = true;
    bool failed_ = false;
    std::map<std::int64_t, std::int64_t> inDeck_;
    std::vector<Row> rows_;
    class RowModel;
    RowModel* rowModel_;
};

} // namespace vesko
