#pragma once
// Owns the quiz window, created on the first `show` and kept for the life of the process. The
// quiz model lives in the window: reopening shows the quiz where it was left.

#include <QObject>
#include <QQuickView>

#include <functional>
#include <memory>

namespace vesko {

class StudyStore;
class QuizModel;
class UiEngine;

class QuizWindowController : public QObject {
public:
    // The window is made in `engine`, which outlives the controller.
    QuizWindowController(UiEngine& engine, StudyStore& store, QObject* parent = nullptr);
    ~QuizWindowController() override;

    void show();

    QQuickView* window() const { return window_.get(); }
    // The model hosted by the window; absent until the first `show`.
    QuizModel* model() const;

    // Runs when a quiz ends.
    std::function<void()> onFinish;

private:
    UiEngine& engine_;
    std::unique_ptr<QQuickView> window_;
    StudyStore& store_;
};

} // namespace vesko
