/*
 * Prepares a reverse lookup for display and remembers which character was copied last. The
 * constructor walks the syllables once and fills the query line, the string of first candidates,
 * the spine and the sections, which stay fixed afterwards. Only the copied character changes
 * later: copyChar() runs the handler, then stores the canonical form and emits changed.
 */
#include "popup/ReversePopupModel.h"

#include "core/Text.h"
#include "ui/Localization.h"

#include <QPointer>
#include <QStringList>

namespace vesko {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString joinedReadings(const CharReading& c) {
    QStringList parts;
    for (const std::string& r : c.readings)
        parts.push_back(qs(r));
    return parts.join(QStringLiteral(", "));
}

} // namespace

ReversePopupModel::ReversePopupModel(const Localization& localization, ReverseLookup result,
                                     Handlers handlers, bool scrollable, QObject* parent)
    : QObject(parent), localization_(localization), result_(std::move(result)),
      handlers_(std::move(handlers)), scrollable_(scrollable) {
    QStringList shown;
    for (const ReverseSyllable& s : result_.syllables) {
        const QString title = qs(text::upperFirst(s.am));
        shown.push_back(title);

        // The first candidate counts as the best, so the order in the lookup matters. If the
        // second of three syllables has no candidate, topHan_ gets two characters while the spine
        // keeps three entries, the second showing the title.
        if (!s.candidates.empty()) topHan_ += qs(s.candidates.front().character);
        spine_.push_back(QVariantMap{
            {QStringLiteral("text"),
             s.candidates.empty() ? title : qs(s.candidates.front().character)},
            {QStringLiteral("isHan"), !s.candidates.empty()},
        });

        QVariantList candidates;
        candidates.reserve(static_cast<qsizetype>(s.candidates.size()));
        for (const CharReading& c : s.candidates) {
            // `character` keeps the original form for copying, while `key` is normalised for
            // comparing with copied_. U+F900, for example, has the key U+8C48.
            candidates.push_back(QVariantMap{
                {QStringLiteral("character"), qs(c.character)},
                {QStringLiteral("key"), qs(text::nfc(c.character))},
                {QStringLiteral("readingsText"), joinedReadings(c)},
                {QStringLiteral("gloss"), c.gloss ? qs(*c.gloss) : QString()},
            });
        }
        sections_.push_back(QVariantMap{
            {QStringLiteral("title"), title},
            {QStringLiteral("candidates"), candidates},
        });
    }
    queryDisplay_ = shown.join(u' ');
}

// The handler may delete the card, hence the check before copied_ is written. The argument goes
// through the same normalisation as the keys, or an equivalent form would match no candidate.
void ReversePopupModel::copyChar(const QString& character) {
    QPointer<ReversePopupModel> self(this);
    if (handlers_.onCopyChar) handlers_.onCopyChar(character);
    if (!self) return;
    copied_ = qs(text::nfc(character.toStdString()));
    emit changed();
}

void ReversePopupModel::close() {
    if (handlers_.onClose) handlers_.onClose();
}

QVariantMap ReversePopupModel::texts() const {
    const Localization& loc = localization_;
    QString noMatch =
        loc.text("Không tìm thấy chữ Hán cho âm “%@”.", "找不到讀音「%@」對應的漢字。",
                 "No Hán character found for the reading “%@”.");
    // QString::arg() does not recognise "%@", so the query is put in by a plain replace, done once
    // for whichever language was chosen.
    noMatch.replace(QStringLiteral("%@"), queryDisplay_);
    return {
        {QStringLiteral("subtitle"), loc.text("Tra Hán Tự", "查漢字", "Find Hán")},
        {QStringLiteral("noMatch"), noMatch},
        {QStringLiteral("copied"), loc.text("Đã copy", "已複製", "Copied")},
        {QStringLiteral("hint"),
         loc.text("Bấm để copy chữ", "點按複製漢字", "Click to copy character")},
        {QStringLiteral("close"), loc.text("Đóng", "關閉", "Close")},
        {QStringLiteral("none"), QStringLiteral("—")},
    };
}

} // namespace vesko
