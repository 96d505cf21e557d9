/*
 * Keeps the sorted lessons, their deck counts and the card rows derived from both, and exposes the
 * rows to QML through a list model. load() runs the fetch function and replaces everything inside
 * a model reset; add() writes to the store and recounts without a reset. Both go through
 * recompute(), which refreshes the counts and then calls rebuildRows(). RowModel holds no data of
 * its own but reads the owner's rows, so each change to them has to be paired with the matching
 * model signal.
 */
#include "windows/LessonsViewModel.h"

#include "core/Text.h"
#include "study/StudyStore.h"

#include <QPointer>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace vesko {
namespace {

// Reads the bytes as UTF-8, which is how fromStdString() decodes them.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Counts items, not characters: an item whose front has two characters adds both to the preview.
constexpr std::size_t previewItems = 14;

} // namespace

// The rows as a list model, so that recounting after an add updates the cards in place and the
// list keeps its scroll position.
class LessonsViewModel::RowModel : public QAbstractListModel {
public:
    enum Role {
        // Starts above Qt::UserRole to stay clear of the roles Qt defines itself.
        header = Qt::UserRole + 1,
        glyph,
        title,
        countLine,
        preview,
        buttonLabel,
        hasItems,
        done
    };

    // The owner is also the QObject parent, so Qt deletes the model along with it and the raw
    // pointer there needs no delete.
    explicit RowModel(LessonsViewModel& owner) : QAbstractListModel(&owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list has no children, so a valid parent gets 0 rows.
        return parent.isValid() ? 0 : static_cast<int>(owner_.rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 ||
            index.row() >= static_cast<int>(owner_.rows_.size()))
            return {};
        const Row& r = owner_.rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case header:
            return r.header;
        case glyph:
            return r.glyph;
        case title:
            return r.title;
        case countLine:
            return r.countLine;
        case preview:
            return r.preview;
        case buttonLabel:
            return r.buttonLabel;
        case hasItems:
            return r.hasItems;
        case done:
            return r.done;
        default:
            return {};
        }
    }

    QHash<int, QByteArray> roleNames() const override {
        // These names are what QML delegates bind to; a renamed role has to be renamed there too.
        return {{header, "header"},       {glyph, "glyph"},     {title, "title"},
                {countLine, "countLine"}, {preview, "preview"}, {buttonLabel, "buttonLabel"},
                {hasItems, "hasItems"},   {done, "done"}};
    }

    // Brackets a change that may alter the number of rows. Views drop their state on a reset, so
    // recounts use refreshAll() instead.
    void beginReplace() { beginResetModel(); }
    void endReplace() { endResetModel(); }
    void refreshAll() {
        // Valid only while the row count is unchanged. With no rows the last index would be -1,
        // hence the check.
        if (!owner_.rows_.empty())
            emit dataChanged(index(0), index(static_cast<int>(owner_.rows_.size()) - 1));
    }

private:
    LessonsViewModel& owner_;
};

LessonsViewModel::LessonsViewModel(StudyStore& store, Fetch fetch, QObject* parent)
    : QObject(parent), store_(store), fetch_(std::move(fetch)), rowModel_(new RowModel(*this)) {}

LessonsViewModel::~LessonsViewModel() = default;

QAbstractListModel* LessonsViewModel::rowModel() const {
    return rowModel_;
}

QString LessonsViewModel::emptyTitle() const {
    return failed_ ? QStringLiteral("Chưa tải được lộ trình") : QStringLiteral("Chưa có lộ trình");
}

// loading_ starts out true, so the first call emits no loadingChanged at this point.
void LessonsViewModel::load() {
    setLoading(true);
    setFailed(false);
    if (!fetch_) {
        // Failure is set before loading ends, so whoever reacts to loadingChanged already sees the
        // final outcome. The reply below keeps the same order.
        setFailed(true);
        setLoading(false);
        return;
    }
    // The reply may arrive after this object is gone; the guarded pointer is then null and the
    // result is dropped.
    QPointer<LessonsViewModel> self(this);
    fetch_([self](FeedResult result) {
        if (!self) return;
        sortLessons(result.lessons);
        // The reset opens before lessons_ and rows_ change and closes once both agree again.
        // Passing true to recompute() suppresses dataChanged, which has no place inside a reset.
        self->rowModel_->beginReplace();
        self->lessons_ = std::move(result.lessons);
        self->setFailed(result.failed);
        self->recompute(true);
        self->rowModel_->endReplace();
        emit self->lessonsChanged();
        self->setLoading(false);
    });
}

void LessonsViewModel::sortLessons(std::vector<Lesson>& lessons) {
    std::stable_sort(lessons.begin(), lessons.end(), [](const Lesson& a, const Lesson& b) {
        // A lesson without a tier, with ord 2 and id 9, has the key (0, 2, 9) and comes before (1,
        // 1, 3). A negative tier sorts ahead of both.
        const auto ka = std::make_tuple(a.tier.value_or(0), a.ord.value_or(0), a.id);
        const auto kb = std::make_tuple(b.tier.value_or(0), b.ord.value_or(0), b.id);
        return ka < kb;
    });
}

void LessonsViewModel::recompute(bool lessonsReplaced) {
    std::map<std::int64_t, std::int64_t> counts;
    for (const Lesson& lesson : lessons_) {
        std::int64_t n = 0;
        // A lesson without items counts as 0 without asking the store.
        if (!lesson.items.empty()) {
            std::vector<std::string> uids;
            uids.reserve(lesson.items.size());
            for (const LessonItem& item : lesson.items)
                uids.push_back(item.uid);
            n = store_.countInDeck(uids);
        }
        counts[lesson.id] = n;
    }
    // The counts must be in place first, because rebuildRows() reads them through have().
    inDeck_ = std::move(counts);
    rebuildRows(lessonsReplaced);
}

void LessonsViewModel::add(int position) {
    if (position < 0 || position >= static_cast<int>(lessons_.size())) return;
    // A copy: the add may not touch the list, but the callback below may start a reload.
    const std::vector<LessonItem> items = lessons_[static_cast<std::size_t>(position)].items;
    const std::int64_t added = store_.addLessonCards(items);
    // Runs even when nothing was added. lessons_ keeps its size, so an in-place refresh is enough.
    recompute(false);
    // Called last, when counts and rows are already up to date and no member is used afterwards,
    // which leaves the callback free to reload.
    if (added >= 1 && onAdded) onAdded();
}

std::int64_t LessonsViewModel::have(const Lesson& lesson) const {
    auto it = inDeck_.find(lesson.id);
    // An id that has not been counted yet gives 0.
    return it == inDeck_.end() ? 0 : it->second;
}

QString LessonsViewModel::tierHeader(const std::optional<std::int64_t>& tier) {
    if (tier && *tier >= 1) return QStringLiteral("Nhóm ") + QString::number(*tier);
    return QStringLiteral("Cơ bản");
}

QString LessonsViewModel::glyph(const Lesson& lesson) {
    // The label takes precedence over the first item's front; the fixed character serves only a
    // lesson that has neither.
    if (lesson.han_label) return q(text::firstCharacter(*lesson.han_label));
    if (!lesson.items.empty()) return q(text::firstCharacter(lesson.items.front().front));
    return QStringLiteral("學");
}

QString LessonsViewModel::countLine(const Lesson& lesson, std::int64_t have) {
    QString line =
        QString::number(static_cast<qint64>(lesson.items.size())) +
        (lesson.kind && *lesson.kind == "term" ? QStringLiteral(" từ") : QStringLiteral(" chữ"));
    // Twelve items of kind "term" with 5 in the deck give "12 từ · đã có 5"; with none in the deck
    // the line stops after "12 từ".
    if (have >= 1) line += QStringLiteral(" · đã có ") + QString::number(have);
    return line;
}

QString LessonsViewModel::preview(const Lesson& lesson) {
    std::string out;
    const std::size_t n = std::min(previewItems, lesson.items.size());
    for (std::size_t i = 0; i < n; ++i)
        out += lesson.items[i].front;
    return q(out);
}

bool LessonsViewModel::done(const Lesson& lesson, std::int64_t have) {
    // Without the emptiness check a lesson with no items would count as done, since 0 >= 0.
    return !lesson.items.empty() && have >= static_cast<std::int64_t>(lesson.items.size());
}

void LessonsViewModel::rebuildRows(bool lessonsReplaced) {
    std::vector<Row> rows;
    rows.reserve(lessons_.size());
    for (std::size_t i = 0; i < lessons_.size(); ++i) {
        const Lesson& lesson = lessons_[i];
        const std::int64_t h = have(lesson);
        // Relies on the sorted order, where equal tiers are neighbours: tiers 1, 1, 2 give the
        // headers "Nhóm 1", none, "Nhóm 2".
        const bool headed = i == 0 || lessons_[i - 1].tier != lesson.tier;
        Row row;
        row.header = headed ? tierHeader(lesson.tier) : QString();
        row.glyph = glyph(lesson);
        row.title = q(lesson.title);
        row.countLine = countLine(lesson, h);
        row.hasItems = !lesson.items.empty();
        row.preview = preview(lesson);
        row.done = done(lesson, h);
        row.buttonLabel =
            h < 1 ? QStringLiteral("Thêm vào ôn tập") : QStringLiteral("Thêm thẻ còn thiếu");
        rows.push_back(std::move(row));
    }
    // Swapped in whole, so the model does not read a half-built list.
    rows_ = std::move(rows);
    if (!lessonsReplaced) rowModel_->refreshAll();
    emit rowsChanged();
}

void LessonsViewModel::setLoading(bool l) {
    // An unchanged value emits nothing, so bindings are re-evaluated only on a real transition.
    if (l == loading_) return;
    loading_ = l;
    emit loadingChanged();
}

void LessonsViewModel::setFailed(bool f) {
    if (f == failed_) return;
    failed_ = f;
    emit failedChanged();
}

} // namespace vesko
