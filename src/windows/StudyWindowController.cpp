/*
 * Creates the study window and its model on the first show and reuses the same pair afterwards,
 * reloading the model before the window is presented again. Key listening follows visibility:
 * showing starts it, and an event filter on the window stops it at the close event, because the
 * model outlives a closed window. Graded-card progress passes from the model through a guarded
 * callback to the controller's own.
 */
#include "windows/StudyWindowController.h"

#include "ui/UiEngine.h"
#include "ui/WindowHost.h"
#include "windows/StudyViewModel.h"

#include <QEvent>
#include <QPointer>

#include <utility>

namespace vesko {
namespace {

// Runs an action when the window it watches is about to close.
class CloseObserver : public QObject {
public:
    // The window is the observer's parent, so Qt deletes the two together and the caller keeps no
    // pointer.
    CloseObserver(QWindow& window, std::function<void()> action)
        : QObject(&window), action_(std::move(action)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && action_) action_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

StudyWindowController::StudyWindowController(UiEngine& engine, StudyStore& store, KeyMonitor& keys,
                                             QObject* parent)
    : QObject(parent), engine_(engine), store_(store), keys_(keys) {}

StudyWindowController::~StudyWindowController() {
    window_.reset();
    model_.reset();
}

void StudyWindowController::show() {
    if (window_ && model_) {
        model_->reload();
        model_->startKeys(keys_, window_.get());
        WindowHost::present(*window_);
        return;
    }
    model_ = std::make_unique<StudyViewModel>(store_);
    QPointer<StudyWindowController> self(this);
    // The controller's callback is looked up at call time, so it may be assigned or replaced after
    // the window exists.
    model_->onProgress = [self] {
        if (self && self->onProgress) self->onProgress();
    };
    window_ = WindowHost::create(
        engine_, UiEngine::moduleFile(QStringLiteral("Windows"), QStringLiteral("StudyView.qml")),
        model_.get(), QStringLiteral("Học hôm nay"), QSize(460, 620));
    model_->startKeys(keys_, window_.get());
    // Closing only hides the window; the keys stop listening until it is shown again.
    QPointer<StudyViewModel> weakModel(model_.get());
    new CloseObserver(*window_, [weakModel] {
        if (weakModel) weakModel->stopKeys();
    });
    WindowHost::present(*window_);
}

} // namespace vesko
