#pragma once
// State and actions of the lookup card (PopupView.qml). The card is a view over this object:
// every control calls one action here and every shown value is a property. All state lives as
// long as the card; nothing is stored.

#include "core/LookupResult.h"
#include "popup/TMService.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesko {

class Localization;

class PopupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel controller")

    // What the card shows; fixed for its life.
    Q_PROPERTY(bool isMessage READ isMessage CONSTANT)
    Q_PROPERTY(QString phrase READ phrase CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList chars READ chars CONSTANT)
    Q_PROPERTY(int charCount READ charCount CONSTANT)
    Q_PROPERTY(bool hasNghia READ hasNghia CONSTANT)
    Q_PROPERTY(QString nghia READ nghia CONSTANT)
    Q_PROPERTY(bool scrollable READ scrollable CONSTANT)

    // View-local state. Every change emits `changed`, which also re-reads the texts in the
    // current UI language (the card rebuilds itself whenever its state changes; a change of
    // language alone leaves an open card as it is).
    Q_PROPERTY(int editingIndex READ editingIndexValue NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused NOTIFY changed)
    Q_PROPERTY(bool showTranslation READ showTranslation NOTIFY changed)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(int strokePanelIndex READ strokePanelIndex NOTIFY changed)
    Q_PROPERTY(QString aiState READ aiStateName NOTIFY changed)
    Q_PROPERTY(QString aiText READ aiText NOTIFY changed)
    Q_PROPERTY(bool addedToStudy READ addedToStudy NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    // What the body of the card shows, tested in this order: the stroke panel, the
    // translation, the character rows.
    enum class Body { Rows, StrokePanel, Translation };
    Q_ENUM(Body)

    // The state of this card's translation.
    struct AIState {
        enum class Kind { done, idle, loading, queued, failed };
        Kind kind = Kind::idle;
        QString text; // the translation, for `done` only

        static AIState done(QString t) { return {Kind::done, std::move(t)}; }
        bool operator==(const AIState&) const = default;
    };

    using TranslateHandler = std::function<void(const QString& text, TMService::Completion)>;

    struct Handlers {
        std::function<void(const QString& character, const QString& text)> onSaveReading;
        std::function<void()> onCopyAm;
        std::function<void()> onClose;
        TranslateHandler onAITranslate;     // empty: the card cannot translate
        std::function<void()> onAddToStudy; // empty: the card cannot add to the deck
        // Brings the application forward before the editor or a stroke panel opens.
        std::function<void()> activate;
    };

    // The texts are read from `localization`, which must outlive the model.
    PopupModel(const Localization& localization, PhraseLookup result, Handlers handlers,
               bool scrollable, std::optional<std::int64_t> measureStroke,
               QObject* parent = nullptr);

    const PhraseLookup& result() const { return result_; }

    bool isMessage() const { return result_.chars.empty(); }
    QString phrase() const;
    // amString, or the phrase when no character has a reading.
    QString title() const;
    // One map per character: character, readingsText, hasReadings, gloss (empty when none).
    QVariantList chars() const { return chars_; }
    int charCount() const { return static_cast<int>(result_.chars.size()); }
    bool hasNghia() const { return result_.nghia.has_value(); }
    QString nghia() const;
    bool scrollable() const { return scrollable_; }

    std::optional<int> editingIndex() const { return editingIndex_; }
    int editingIndexValue() const { return editingIndex_.value_or(-1); }
    QString draft() const { return draft_; }
    void setDraft(const QString& text);
    bool fieldFocused() const { return fieldFocused_; }
    bool showTranslation() const { return showTranslation_; }
    std::optional<int> strokeIndex() const { return strokeIndex_; }
    // The stroke index in use (`strokeIndex`, else `measureStroke`) when it is a valid row;
    // -1 otherwise.
    int strokePanelIndex() const;
    Body body() const;
    const AIState& ai() const { return ai_; }
    QString aiStateName() const;
    QString aiText() const { return ai_.text; }
    bool addedToStudy() const { return addedToStudy_; }
    // The card's texts in the current UI language, by place.
    QVariantMap texts() const;

    // The readings of a character joined by ", ".
    static QString readingsText(const CharReading& c);

    // Actions, one per control.
    Q_INVOKABLE void copyAm();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleTranslation();
    Q_INVOKABLE void addToStudy();
    Q_INVOKABLE void openStroke(int index);
    Q_INVOKABLE void backFromStroke();
    Q_INVOKABLE void beginEdit(int index);
    Q_INVOKABLE void commitEdit();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void retry();
    // Asks for the translation when the card can translate and nothing was asked yet.
    Q_INVOKABLE void fetchTranslation();

signals:
    void changed();
    void draftChanged();

private:
    bool validRow(std::optional<std::int64_t> index) const;
    // Emits `changed`; when the translation has just come into view, fetches it.
    void stateChanged(Body before);

    const Localization& localization_;
    PhraseLookup result_;
    Handlers handlers_;
    bool scrollable_;
    std::optional<std::int64_t> measureStroke_;
    QVariantList chars_;

    std::optional<int> editingIndex_;
    QString draft_;
    bool showTranslation_ = false;
    std::optional<int> strokeIndex_;
    AIState ai_;
    bool addedToStudy_ = false;
    bool fieldFocused_ = false;
};

} // namespace vesko
