#pragma once
// The daily review's state: today's queue from the study store, the card on screen with its
// reading choices, revealing, picking and grading, and the keyboard shortcuts of the study
// window. The keyboard entry takes a macOS virtual key code and device-independent modifier
// flags, so the logic runs without any window.

// moc of Qt 6.4 cannot read the C++20 concepts in these headers; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/StudyScheduler.h"
#include "study/StudyRecords.h"
#endif

#include "platform/KeyMonitor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class QWindow;

namespace vesko {

class StudyStore;

class StudyViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY cardChanged)
    Q_PROPERTY(QString front READ front NOTIFY cardChanged)
    Q_PROPERTY(int frontLength READ frontLength NOTIFY cardChanged)
    Q_PROPERTY(QString am READ am NOTIFY cardChanged)
    Q_PROPERTY(QString gloss READ gloss NOTIFY cardChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY cardChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(QVariantMap summary READ summaryMap NOTIFY summaryChanged)
    Q_PROPERTY(qint64 doneThisSession READ doneThisSession NOTIFY doneThisSessionChanged)
    Q_PROPERTY(QStringList choices READ choicesList NOTIFY choicesChanged)
    Q_PROPERTY(QVariant picked READ pickedVariant NOTIFY pickedChanged)
    Q_PROPERTY(bool pickedCorrect READ pickedCorrect NOTIFY pickedChanged)
    Q_PROPERTY(bool gradeNotSaved READ gradeNotSaved NOTIFY gradeNotSavedChanged)

public:
    // Device-independent modifier flags of a key-down, as the key table reads them.
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    // Control, option and command: with any of them held a key goes on to its normal target.
    static constexpr std::uint64_t shortcutBlockingMask = controlFlag | optionFlag | commandFlag;

    // Qt's modifiers as those flags. Meta is the Super key on X11, which stands in for command;
    // the keypad and group-switch states have no flag.
    static std::uint64_t modifierFlagsOf(Qt::KeyboardModifiers modifiers);

    // Key codes of the physical ANSI positions the window listens to.
    static constexpr std::uint16_t key1 = 18, key2 = 19, key3 = 20, key4 = 21;
    static constexpr std::uint16_t keyReturn = 36, keySpace = 49;

    // Loads today's summary and queue.
    explicit StudyViewModel(StudyStore& store, QObject* parent = nullptr);
    ~StudyViewModel() override;

    const std::optional<StudyCard>& card() const { return card_; }
    bool hasCard() const { return card_.has_value(); }
    QString front() const;
    int frontLength() const;
    QString am() const;
    QString gloss() const;
    bool isNew() const { return card_ && card_->isNew(); }
    bool revealed() const { return revealed_; }
    const StudySummary& summary() const { return summary_; }
    QVariantMap summaryMap() const;
    qint64 doneThisSession() const { return doneThisSession_; }
    const std::vector<std::string>& choices() const { return choices_; }
    QStringList choicesList() const;
    const std::optional<std::string>& picked() const { return picked_; }
    QVariant pickedVariant() const;
    bool pickedCorrect() const;
    // The last grade of the card on screen could not be stored: the card stays, answer shown,
    // to be graded again.
    bool gradeNotSaved() const { return gradeNotSaved_; }
    const std::vector<StudyCard>& queue() const { return queue_; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void pick(const QString& choice);
    void pick(const std::string& choice);
    Q_INVOKABLE void grade(int rating);
    void grade(Rating rating);

    // The keyboard: true when the key is consumed.
    bool handle(std::uint16_t keyCode, std::uint64_t modifierFlags);

    // Installs a key-down monitor on `keys` / removes it; both are idempotent. When a window is
    // given, only keys typed into that window reach `handle`, so typing in other windows of the
    // application is never taken over. Stays uninstalled when the platform yields no monitor.
    void startKeys(KeyMonitor& keys, QWindow* onlyWindow = nullptr);
    void stopKeys();
    bool keysInstalled() const;

    std::function<void()> onProgress;

signals:
    void cardChanged();
    void revealedChanged();
    void summaryChanged();
    void doneThisSessionChanged();
    void choicesChanged();
    void pickedChanged();
    void gradeNotSavedChanged();

private:
    void buildChoices();
    void showFirst();
    void setRevealed(bool r);
    void setPicked(std::optional<std::string> p);
    void setGradeNotSaved(bool notSaved);

    StudyStore& store_;
    std::optional<StudyCard> card_;
    bool revealed_ = false;
    StudySummary summary_;
    qint64 doneThisSession_ = 0;
    std::vector<std::string> choices_;
    std::optional<std::string> picked_;
    bool gradeNotSaved_ = false;
    std::vector<StudyCard> queue_;
    std::unique_ptr<KeyMonitor::Handle> monitor_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace vesko
