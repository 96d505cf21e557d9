#pragma once
// Owns the study window and its model: created on the first `show`, kept for the life of the
// process, reloaded and brought back on every later `show`.

#include <QObject>
#include <QQuickView>

#include <functional>
#include <memory>

namespace vesko {

class KeyMonitor;
class StudyStore;
class StudyViewModel;
class UiEngine;

class StudyWindowController : public QObject {
public:
    // The window is made in `engine`; the study keys are watched through `keys`. Both outlive
    // the controller.
    StudyWindowController(UiEngine& engine, StudyStore& store, KeyMonitor& keys,
                          QObject* parent = nullptr);
    ~StudyWindowController() override;

    // Opens the study window (creating it and the model on the first call) and brings it to the
    // front with the day's queue reloaded and the study keys listening.
    void show();

    // Absent until the first `show`.
    StudyViewModel* model() const { return model_.get(); }
    QQuickView* window() const { return window_.get(); }

    // Runs after every graded card.
    std::function<void()> onProgress;

private:
    UiEngine& engine_;
    StudyStore& store_;
    KeyMonitor& keys_;
    std::unique_ptr<StudyViewModel> model_; // declared before the window: the view goes first
    std::unique_ptr<QQuickView> window_;
};

} // namespace vesko
