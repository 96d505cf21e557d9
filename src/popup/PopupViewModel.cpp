/*
 * Turns one phrase lookup into the values a card displays and runs the card's actions as small
 * state changes. The constructor builds the character rows once; after that the stroke row and the
 * translation flag decide which body is visible, and body() derives it on demand. Actions that may
 * switch the body read body() first, change the fields, then hand the old value to stateChanged(),
 * which announces the change and starts a translation when that view has just appeared. Saving,
 * copying, closing and translating are done by the handlers; after the save and study handlers a
 * QPointer is checked before any member is touched again.
 */
#include "popup/PopupViewModel.h"

#include "ui/CardText.h"

#include <QPointer>
#include <QTimer>

namespace vesko {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

PopupViewModel::PopupViewModel(PhraseLookup result, Handlers handlers, bool scrollable,
                               std::optional<std::int64_t> measureStroke, QObject* parent)
    : QObject(parent), result_(std::move(result)), handlers_(std::move(handlers)),
      scrollable_(scrollable), measureStroke_(measureStroke) {
    // The parameter has been moved from by now, so the rows are built from the member result_.
    chars_.reserve(static_cast<qsizetype>(result_.chars.size()));
    for (const CharReading& c : result_.chars) {
        chars_.push_back(QVariantMap{
            {QStringLiteral("character"), qs(c.character)},
            {QStringLiteral("readingsText"), readingsText(c)},
            {QStringLiteral("hasReadings"), !c.readings.empty()},
            {QStringLiteral("gloss"), c.gloss ? qs(*c.gloss) : QString()},
        });
    }
}

QString PopupViewModel::phrase() const {
    return qs(result_.phrase);
}

QString PopupViewModel::title() const {
    const std::string am = result_.amString();
    return am.empty() ? phrase() : qs(am);
}

QString PopupViewModel::nghia() const {
    return result_.nghia ? qs(*result_.nghia) : QString();
}

// Readings "a" and "b" give "a, b", and no readings give an empty string. beginEdit() uses the
// same text as the starting draft, so this format is also what the user edits.
QString PopupViewModel::readingsText(const CharReading& c) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(c.readings.size()));
    for (const std::string& r : c.readings)
        parts.push_back(qs(r));
    return parts.join(QStringLiteral(", "));
}

// The comparison is done in signed 64 bits, so a negative or very large index is rejected before
// anyone narrows it to int. With three characters 0 to 2 pass and 3 fails; an empty optional
// fails, and so does every index when there are no characters.
bool PopupViewModel::validRow(std::optional<std::int64_t> index) const {
    return index && *index >= 0 && *index < static_cast<std::int64_t>(result_.chars.size());
}

// A row opened by the user takes precedence over measureStroke_. With measureStroke_ at 1 and
// strokeIndex_ at 2 the result is 2, and it is 1 again once strokeIndex_ is reset.
int PopupViewModel::strokePanelIndex() const {
    const std::optional<std::int64_t> inUse =
        strokeIndex_ ? std::optional<std::int64_t>(*strokeIndex_) : measureStroke_;
    return validRow(inUse) ? static_cast<int>(*inUse) : -1;
}

PopupViewModel::Body PopupViewModel::body() const {
    if (strokePanelIndex() >= 0) return Body::StrokePanel;
    if (showTranslation_) return Body::Translation;
    return Body::Rows;
}

QString PopupViewModel::aiStateName() const {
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

// Typing emits only draftChanged, not changed, so it does not make the card rebuild around the
// editor. Equal text returns early, which keeps a two-way binding from echoing.
void PopupViewModel::setDraft(const QString& text) {
    if (text == draft_) return;
    draft_ = text;
    emit draftChanged();
}

// `before` must be read before the fields change, or the switch into the translation goes
// unnoticed. Coming back to a finished translation asks for nothing, because fetchTranslation()
// acts only in the idle state.
void PopupViewModel::stateChanged(Body before) {
    emit changed();
    // The translation view asks for its text each time it comes into view.
    if (before != Body::Translation && body() == Body::Translation) fetchTranslation();
}

void PopupViewModel::copyAm() {
    if (handlers_.onCopyAm) handlers_.onCopyAm();
}

void PopupViewModel::close() {
    if (handlers_.onClose) handlers_.onClose();
}

void PopupViewModel::toggleTranslation() {
    if (!handlers_.onAITranslate) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    strokeIndex_.reset();
    // From a stroke panel opened by openStroke() the flag is already false, so one toggle leads
    // straight to the translation rather than to the rows.
    showTranslation_ = !showTranslation_;
    stateChanged(before);
}

void PopupViewModel::addToStudy() {
    if (!handlers_.onAddToStudy || addedToStudy_) return;
    // The handler may delete this card, so the flag is set only if the object still exists
    // afterwards. Nothing clears the flag again, so later calls return at the top.
    QPointer<PopupViewModel> self(this);
    handlers_.onAddToStudy();
    if (!self) return;
    addedToStudy_ = true;
    emit changed();
}

void PopupViewModel::openStroke(int index) {
    if (!validRow(index)) return;
    if (handlers_.activate) handlers_.activate();
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    // Clearing the flag here means that leaving the stroke panel does not bring an earlier
    // translation view back.
    showTranslation_ = false;
    strokeIndex_ = index;
    stateChanged(before);
}

void PopupViewModel::backFromStroke() {
    const Body before = body();
    strokeIndex_.reset();
    stateChanged(before);
}

void PopupViewModel::beginEdit(int index) {
    if (!validRow(index)) return;
    if (handlers_.activate) handlers_.activate();
    const Body before = body();
    // The draft is filled before the row is marked as edited, so the editor finds its text when
    // `changed` is emitted.
    setDraft(readingsText(result_.chars[static_cast<std::size_t>(index)]));
    editingIndex_ = index;
    fieldFocused_ = false;
    stateChanged(before);
    // The editor exists only after this turn's re-render; focus it on the next one.
    QPointer<PopupViewModel> self(this);
    QTimer::singleShot(0, this, [self] {
        // The edit may have ended before the timer fires, and two quick calls to beginEdit() leave
        // two timers; the first then sets the focus and the second returns here.
        if (!self || !self->editingIndex_ || self->fieldFocused_) return;
        self->fieldFocused_ = true;
        emit self->changed();
    });
}

void PopupViewModel::commitEdit() {
    if (!editingIndex_) return;
    // beginEdit() has checked this index and the rows stay as they were built, so no second range
    // check is needed.
    const CharReading& row = result_.chars[static_cast<std::size_t>(*editingIndex_)];
    QPointer<PopupViewModel> self(this);
    if (handlers_.onSaveReading) handlers_.onSaveReading(qs(row.character), draft_);
    // Saving usually replaces the card; this one is then only waiting to be deleted.
    if (!self) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    stateChanged(before);
}

// The draft is left as it is, since the next beginEdit() overwrites it.
void PopupViewModel::cancelEdit() {
    if (!editingIndex_) return;
    const Body before = body();
    editingIndex_.reset();
    fieldFocused_ = false;
    stateChanged(before);
}

void PopupViewModel::retry() {
    // Retry is offered only for a queued or failed translation.
    if (ai_.kind != AIState::Kind::queued && ai_.kind != AIState::Kind::failed) return;
    const Body before = body();
    // fetchTranslation() accepts only the idle state, so the old outcome has to be dropped first.
    // The body does not depend on ai_, so stateChanged() sees no switch and the fetch is called
    // explicitly below.
    ai_ = AIState{};
    stateChanged(before);
    fetchTranslation();
}

void PopupViewModel::fetchTranslation() {
    if (!handlers_.onAITranslate || ai_.kind != AIState::Kind::idle) return;
    // Loading is set before the handler runs, so a second call meanwhile is turned away and a
    // reply delivered at once is not overwritten by the loading state.
    ai_ = AIState{AIState::Kind::loading, {}};
    emit changed();
    // The reply may come after the card has gone; it then only sets nothing.
    QPointer<PopupViewModel> self(this);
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

// Builds a new map on each read. The three "add" entries bypass t() and so stay the same in every
// UI language.
QVariantMap PopupViewModel::texts() const {
    const CardText t;
    return {
        {QStringLiteral("noReading"), t("(thiếu âm)", "(缺音)", "(no reading)")},
        {QStringLiteral("strokeTip"), t("Xem nét viết", "查看筆順", "Stroke order")},
        {QStringLiteral("editTip"), t("Sửa âm", "編輯讀音", "Edit reading")},
        {QStringLiteral("placeholder"), t("âm", "讀音", "reading")},
        {QStringLiteral("save"), t("Lưu", "儲存", "Save")},
        {QStringLiteral("cancel"), t("Huỷ", "取消", "Cancel")},
        {QStringLiteral("inlineCaption"), t("Nét viết", "筆順", "Stroke order")},
        {QStringLiteral("back"), t("‹ Trở lại", "‹ 返回", "‹ Back")},
        {QStringLiteral("meaningLabel"), t("Nghĩa — Kadrel", "釋義 — Kadrel", "Meaning — Kadrel")},
        {QStringLiteral("translationLabel"), t("Dịch nghĩa", "譯文", "Translation")},
        {QStringLiteral("pending"), t("Đang dịch…", "翻譯中…", "Translating…")},
        {QStringLiteral("queued"),
         t("Đoạn này đang chờ dịch, quay lại sau ít phút.", "此段正在排隊翻譯，請稍後再試。",
           "Queued for translation — check back shortly.")},
        {QStringLiteral("failed"), t("Dịch lỗi mạng. Thử lại.", "翻譯失敗（網路）。請重試。",
                                     "Translation failed (network). Try again.")},
        {QStringLiteral("retry"), t("Thử lại", "重試", "Retry")},
        {QStringLiteral("copyAm"), t("Copy âm", "複製讀音", "Copy reading")},
        {QStringLiteral("translate"), t("Dịch nghĩa", "翻譯", "Translate")},
        {QStringLiteral("readings"), t("Hán Việt", "漢越音", "Readings")},
        {QStringLiteral("close"), t("Đóng", "關閉", "Close")},
        {QStringLiteral("addBefore"), QStringLiteral("＋ Học")},
        {QStringLiteral("addAfter"), QStringLiteral("✓ Đã thêm")},
        {QStringLiteral("addTip"), QStringLiteral("Thêm vào bộ thẻ Học hôm nay")},
    };
}

} // namespace vesko
