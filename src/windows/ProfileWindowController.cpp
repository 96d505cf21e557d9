/*
 * Shows the learning profile and keeps its numbers current. Both show and reload have the store
 * evaluate badges before they take a snapshot, so the snapshot is read after any award. The first
 * show builds the model and then the window; later calls hand the existing model a new snapshot.
 */
#include "windows/ProfileWindowController.h"

#include "study/StudyStore.h"
#include "ui/UiEngine.h"
#include "ui/WindowHost.h"
#include "windows/ProfileModel.h"

#include <QPointer>

namespace vesko {

ProfileWindowController::ProfileWindowController(UiEngine& engine, StudyStore& store,
                                                 QObject* parent)
    : QObject(parent), engine_(engine), store_(store) {}

ProfileWindowController::~ProfileWindowController() {
    window_.reset();
    model_.reset();
}

void ProfileWindowController::show() {
    (void)store_.evaluateBadges();
    if (window_ && model_) {
        // The refresh comes before presenting, so the window does not come up with the old
        // numbers.
        model_->setStats(store_.profileStats());
        WindowHost::present(*window_);
        return;
    }
    model_ = std::make_unique<ProfileModel>(store_, store_.profileStats());
    // The callbacks hold a guarded pointer and do nothing once the controller is gone.
    QPointer<ProfileWindowController> self(this);
    model_->onStudy = [self] {
        if (self && self->onStudy) self->onStudy();
    };
    model_->onQuiz = [self] {
        if (self && self->onQuiz) self->onQuiz();
    };
    window_ = WindowHost::create(
        engine_, UiEngine::moduleFile(QStringLiteral("Windows"), QStringLiteral("ProfileView.qml")),
        model_.get(), QStringLiteral("Hồ sơ học tập"), QSize(460, 680));
    WindowHost::present(*window_);
}

// Badges are evaluated even when no window has been made yet; only the page refresh depends on
// one.
void ProfileWindowController::reload() {
    (void)store_.evaluateBadges();
    if (window_ && model_) model_->setStats(store_.profileStats());
}

} // namespace vesko
