/*
 * Keeps the state behind one lookup card and turns the user's actions into changes of it. An
 * action that can switch the view notes body() first, alters the state, then hands the old body to
 * stateChanged(), which signals the change and starts the translation request if that view has
 * just appeared. What is shown follows from strokeIndex_, measureStroke_ and showTranslation_
 * through body(), so no separate view field has to be kept in step. Effects outside the card go
 * through the optional handlers; a handler may lead to the model's deletion, hence the QPointer
 * checks after saving and adding.
 */
#include "popup/PopupModel.h"

#include "ui/Localization.h"

#include <QPointer>
#include <QTimer>

namespace vesko {

namespace {

// The bytes are read as UTF-8, which is what QString::fromStdString expects.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

PopupModel::PopupModel(const Localization& localization, PhraseLookup result, Handlers handlers,
                       bool scrollable, std::optional<std::int64_t> measureStroke, QObject* parent)
    : QObject(parent), localization_(localization), result_(std::move(result)),
      handlers_(std::move(handlers)), scrollable_(scrollable), measureStroke_(measureStroke) {
    chars_.reserve(static_cast<qsizetype>(result_.chars.size()));
    // Reads the member, as the parameter `result` has already been moved from. The rows are built
    // once; a missing gloss becomes an empty string.
    for (const CharReading& c : result_.chars) {
        chars_.push_back(QVariantMap{
            {QStringLiteral("character"), qs(c.character)},
            {QStringLiteral("readingsText"), readingsText(c)},
            {QStringLiteral("hasReadings"), !c.readings.empty()},
            {QStringLiteral("gloss"), c.gloss ? qs(*c.gloss) : QString()},
        });
    }
}

QString PopupModel::phrase() const {
    return qs(result_.phrase);
}

// Falls back to the phrase itself when there is no reading to show.
QString PopupModel::title() const {
    const std::string am = result_.amString();
    return am.empty() ? phrase() : qs(am);
}

QString PopupModel::nghia() const {
    return result_.nghia ? qs(*result_.nghia) : QString();
}

// Readings "a" and "b" give "a, b", and none gives an empty string. beginEdit() uses the same text
// as its draft, so the editor starts with the whole list in one field.
QString PopupModel::readingsText(const CharReading& c) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(c.readings.size()));
    for (const std::string& r : c.readings)
        parts.push_back(qs(r));
    return parts.join(QStringLiteral(", "));
}

// With three characters, 0 to 2 pass while -1, 3 and an absent index fail; with no characters
// nothing passes. The size is cast to signed so that both sides compare as signed numbers.
bool PopupModel::validRow(std::optional<std::int64_t> index) const {
    return index && *index >= 0 && *index < static_cast<std::int64_t>(result_.chars.size());
}

// An index the user opened wins over measureStroke_. With three characters, a measureStroke_ of 5
// and nothing opened give -1, meaning no stroke panel.
int PopupModel::strokePanelIndex() const {
    const std::optional<std::int64_t> inUse =
        strokeIndex_ ? std::optional<std::int64_t>(*strokeIndex_) : measureStroke_;
    return validRow(inUse) ? static_cast<int>(*inUse) : -1;
}

// The order is the precedence: a valid stroke index hides the translation even while
// showTranslation_ is true.
PopupModel::Body PopupModel::body() const {
    if (strokePanelIndex() >= 0) return Body::StrokePanel;
    if (showTranslation_) return Body::Translation;
    return Body::Rows;
}

QString PopupModel::aiStateName() const {
    switch (ai_.kind) {
    case AIState::Kind::done:
        return QStringLiteral("done");
    case AIState::Kind::idle:
        return QStringLiteral("idle");
    case AIState::Kind::loading:
        return QStringLiteral("loading");
    case AIState::Kind::queued:
        return QStringLiteral("queued");
    case AIState::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// Setting an equal text emits nothing, so a field bound to the draft in both directions cannot
// loop.
void PopupModel::setDraft(const QString& text) {
    if (text == draft_) return;
    draft_ = text;
    emit draftChanged();
}

// `before` must be taken before the caller alters any state; taken afterwards, it would equal
// body() and the translation would not be requested.
void PopupModel::stateChanged(Body before) {
    emit changed();
    // The translation view asks for its text each time it comes into view.
    if (before != Body::Translation && body() == Body::Translation) fetchTranslation();
}

void PopupModel::copyAm() {
    if (handlers_.onCopyAm) handlers_.onCopyAm();
}

void PopupModel::close() {
    if (handlers_.onClose) handlers_.onClose();
}

void PopupModel::toggleTranslation() {
    if (!handlers_.onAITranslate) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    // Must be cleared, or the stroke panel would keep its precedence in body() and hide the
    // translation.
    strokeIndex_.reset();
    showTranslation_ = !showTranslation_;
    stateChanged(before);
}

void PopupModel::addToStudy() {
    if (!handlers_.onAddToStudy || addedToStudy_) return;
    QPointer<PopupModel> self(this);
    handlers_.onAddToStudy();
    // The handler may have deleted this model, so no member may be touched before this check.
    if (!self) return;
    addedToStudy_ = true;
    emit changed();
}

void PopupModel::openStroke(int index) {
    if (!validRow(index)) return;
    if (handlers_.activate) handlers_.activate();
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    // Cleared so that backFromStroke() leads to the rows, not to a translation shown earlier.
    showTranslation_ = false;
    strokeIndex_ = index;
    stateChanged(before);
}

void PopupModel::backFromStroke() {
    const Body before = body();
    strokeIndex_.reset();
    stateChanged(before);
}

void PopupModel::beginEdit(int index) {
    if (!validRow(index)) return;
    if (handlers_.activate) handlers_.activate();
    const Body before = body();
    // The draft is filled before the change is signalled, so the editor appears with its text.
    // Starting on another row replaces an unsaved draft.
    setDraft(readingsText(result_.chars[static_cast<std::size_t>(index)]));
    editingIndex_ = index;
    fieldFocused_ = false;
    stateChanged(before);
    // The editor exists only after this turn's re-render; focus it on the next one.
    QPointer<PopupModel> self(this);
    // The state is checked again because the edit may have ended meanwhile. Two calls in one turn
    // queue two timers; the second finds the field focused and does nothing.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->editingIndex_ || self->fieldFocused_) return;
        self->fieldFocused_ = true;
        emit self->changed();
    });
}

// Hands over the draft as typed and leaves result_ alone, so this card's own rows keep their old
// readings. `row` points into result_ and must not be used after the handler returns.
void PopupModel::commitEdit() {
    if (!editingIndex_) return;
    const CharReading& row = result_.chars[static_cast<std::size_t>(*editingIndex_)];
    QPointer<PopupModel> self(this);
    if (handlers_.onSaveReading) handlers_.onSaveReading(qs(row.character), draft_);
    // Saving usually replaces the card; this one is then only waiting to be deleted.
    if (!self) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    stateChanged(before);
}

void PopupModel::cancelEdit() {
    if (!editingIndex_) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    stateChanged(before);
}

void PopupModel::retry() {
    // Retry is offered only for a queued or failed translation.
    if (ai_.kind != AIState::Kind::queued && ai_.kind != AIState::Kind::failed) return;
    const Body before = body();
    // Back to idle first, since fetchTranslation() refuses any other state. The body does not
    // change here, so stateChanged() alone would not fetch if the translation is already in view.
    ai_ = AIState{};
    stateChanged(before);
    fetchTranslation();
}

// Only an idle state starts a request, so reopening the view neither repeats a finished
// translation nor doubles one under way.
void PopupModel::fetchTranslation() {
    if (!handlers_.onAITranslate || ai_.kind != AIState::Kind::idle) return;
    // Set before the handler runs: a reply delivered during the call would otherwise be
    // overwritten by loading.
    ai_ = AIState{AIState::Kind::loading, {}};
    emit changed();
    // The reply may come after the card has gone; it then only sets nothing.
    QPointer<PopupModel> self(this);
    handlers_.onAITranslate(phrase(), [self](TMService::Result reply) {
        if (!self) return;
        switch (reply.kind) {
        case TMService::Result::Kind::translated:
            self->ai_ = AIState::done(reply.text);
            break;
        case TMService::Result::Kind::queued:
            self->ai_ = AIState{AIState::Kind::queued, {}};
            break;
        case TMService::Result::Kind::failed:
            self->ai_ = AIState{AIState::Kind::failed, {}};
            break;
        }
        emit self->changed();
    });
}

// The arguments of loc.text run Vietnamese, Chinese, English; a new entry must keep that order.
QVariantMap PopupModel::texts() const {
    const Localization& loc = localization_;
    return {
        {QStringLiteral("noReading"), loc.text("(thiếu âm)", "(缺音)", "(no reading)")},
        {QStringLiteral("strokeTip"), loc.text("Xem nét viết", "查看筆順", "Stroke order")},
        {QStringLiteral("editTip"), loc.text("Sửa âm", "編輯讀音", "Edit reading")},
        {QStringLiteral("placeholder"), loc.text("âm", "讀音", "reading")},
        {QStringLiteral("save"), loc.text("Lưu", "儲存", "Save")},
        {QStringLiteral("cancel"), loc.text("Huỷ", "取消", "Cancel")},
        {QStringLiteral("inlineCaption"), loc.text("Nét viết", "筆順", "Stroke order")},
        {QStringLiteral("back"), loc.text("‹ Trở lại", "‹ 返回", "‹ Back")},
        {QStringLiteral("meaningLabel"),
         loc.text("Nghĩa — Kadrel", "釋義 — Kadrel", "Meaning — Kadrel")},
        {QStringLiteral("translationLabel"), loc.text("Dịch nghĩa", "譯文", "Translation")},
        {QStringLiteral("pending"), loc.text("Đang dịch…", "翻譯中…", "Translating…")},
        {QStringLiteral("queued"),
         loc.text("Đoạn này đang chờ dịch, quay lại sau ít phút.", "此段正在排隊翻譯，請稍後再試。",
                  "Queued for translation — check back shortly.")},
        {QStringLiteral("failed"), loc.text("Dịch lỗi mạng. Thử lại.", "翻譯失敗（網路）。請重試。",
                                            "Translation failed (network). Try again.")},
        {QStringLiteral("retry"), loc.text("Thử lại", "重試", "Retry")},
        {QStringLiteral("copyAm"), loc.text("Copy âm", "複製讀音", "Copy reading")},
        {QStringLiteral("translate"), loc.text("Dịch nghĩa", "翻譯", "Translate")},
        {QStringLiteral("readings"), loc.text("Hán Việt", "漢越音", "Readings")},
        {QStringLiteral("close"), loc.text("Đóng", "關閉", "Close")},
        {QStringLiteral("addBefore"), QStringLiteral("＋ Học")},
        {QStringLiteral("addAfter"), QStringLiteral("✓ Đã thêm")},
        {QStringLiteral("addTip"), QStringLiteral("Thêm vào bộ thẻ Học hôm nay")},
    };
}

} // namespace vesko
