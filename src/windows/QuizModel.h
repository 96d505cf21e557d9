#pragma once
// The quiz window's state: a run of at most ten questions drawn from the deck in one of the three
// quiz modes, each answer written to the quiz log. The view only reads the published properties
// and calls the invokable operations.

// moc of Qt 6.4 cannot read the C++20 concepts in these headers; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/Gamification.h"
#include "study/StudyRecords.h"
#endif

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vesko {

class StudyStore;

struct QuizQuestion {
    QUuid id;
    StudyCard card;
    QuizMode mode = QuizMode::amFromHan;
    std::vector<std::string> options; // display order; empty for typeAm
    std::string answer;
};

class QuizModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY questionsChanged)
    Q_PROPERTY(qint64 index READ index NOTIFY indexChanged)
    Q_PROPERTY(qint64 score READ score NOTIFY scoreChanged)
    Q_PROPERTY(QVariant selected READ selectedVariant NOTIFY selectedChanged)
    Q_PROPERTY(QString typed READ typedText WRITE setTyped NOTIFY typedChanged)
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
    Q_PROPERTY(bool lastCorrect READ lastCorrect NOTIFY lastCorrectChanged)
    // The current question, flattened for the view; empty values when there is none.
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(int currentMode READ currentMode NOTIFY currentChanged)
    Q_PROPERTY(QString currentModeTitle READ currentModeTitle NOTIFY currentChanged)
    Q_PROPERTY(QString currentFront READ currentFront NOTIFY currentChanged)
    Q_PROPERTY(int currentFrontLength READ currentFrontLength NOTIFY currentChanged)
    Q_PROPERTY(QString currentAm READ currentAm NOTIFY currentChanged)
    Q_PROPERTY(QString currentGloss READ currentGloss NOTIFY currentChanged)
    Q_PROPERTY(QStringList currentOptions READ currentOptions NOTIFY currentChanged)
    Q_PROPERTY(QString currentAnswer READ currentAnswer NOTIFY currentChanged)
    Q_PROPERTY(QStringList modeTitles READ modeTitles CONSTANT)

public:
    enum class Phase { picking, question, finished };
    Q_ENUM(Phase)

    // How an option button is coloured (optionColor, optionBg and optionBorder of the view).
    enum class OptionLook { unanswered, answer, wrongPick, other };
    Q_ENUM(OptionLook)

    static constexpr std::int64_t count = 10; // questions of a full quiz
    static constexpr std::int64_t poolLimit = 40;

    explicit QuizModel(StudyStore& store, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    const std::vector<QuizQuestion>& questions() const { return questions_; }
    int questionCount() const { return static_cast<int>(questions_.size()); }
    qint64 index() const { return index_; }
    qint64 score() const { return score_; }
    const std::optional<std::string>& selected() const { return selected_; }
    QVariant selectedVariant() const;
    QString typedText() const { return typed_; }
    void setTyped(const QString& text);
    bool answered() const { return answered_; }
    bool lastCorrect() const { return lastCorrect_; }
    const QuizQuestion* current() const;

    bool hasCurrent() const { return current() != nullptr; }
    int currentMode() const;
    QString currentModeTitle() const;
    QString currentFront() const;
    int currentFrontLength() const;
    QString currentAm() const;
    QString currentGloss() const;
    QStringList currentOptions() const;
    QString currentAnswer() const;
    QStringList modeTitles() const;

    Q_INVOKABLE void start(int mode);
    void start(QuizMode mode);
    Q_INVOKABLE void choose(const QString& option);
    void choose(const std::string& option);
    Q_INVOKABLE void submitTyped();
    Q_INVOKABLE void next();
    Q_INVOKABLE void reset();
    Q_INVOKABLE vesko::QuizModel::OptionLook optionLook(const QString& option) const;

    std::function<void()> onFinish;

    // The first reading of a reading text: the first comma-separated piece that is not empty,
    // without spaces and tabs at its ends; the text itself when it has no such piece.
    static std::string firstReading(const std::string& text);
    // Case- and diacritic-insensitive form of a typed reading, trimmed of spaces and tabs.
    static std::string foldAnswer(const std::string& text);

    QuizQuestion build(const StudyCard& card, QuizMode mode);

signals:
    void phaseChanged();
    void questionsChanged();
    void indexChanged();
    void scoreChanged();
    void selectedChanged();
    void typedChanged();
    void answeredChanged();
    void lastCorrectChanged();
    void currentChanged();

private:
    void finishAnswer(bool correct, const QuizQuestion& q);
    void setPhase(Phase p);
    void setIndex(qint64 i);
    void setScore(qint64 s);
    void setSelected(std::optional<std::string> s);
    void setAnswered(bool a);
    void setLastCorrect(bool c);

    StudyStore& store_;
    Phase phase_ = Phase::picking;
    std::vector<QuizQuestion> questions_;
    qint64 index_ = 0;
    qint64 score_ = 0;
    std::optional<std::string> selected_;
    QString typed_;
    bool answered_ = false;
    bool lastCorrect_ = false;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace vesko
