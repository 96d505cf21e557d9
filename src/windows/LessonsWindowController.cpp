/*
 * Opens the lessons window and feeds its model. The first show builds the model, then the window
 * around it, and each show ends by queuing a load through startLoad. The model fetches through
 * fetch_, which is the caller's function or the one from feedFetch.
 */
#include "windows/LessonsWindowController.h"

#include "ui/UiEngine.h"
#include "ui/WindowHost.h"

#include <QPointer>
#include <QTimer>

namespace vesko {

LessonsWindowController::LessonsWindowController(UiEngine& engine, StudyStore& store,
                                                 LessonsViewModel::Fetch fetch, QObject* parent)
    : QObject(parent), engine_(engine), store_(store),
      fetch_(fetch ? std::move(fetch) : feedFetch()) {}

LessonsWindowController::~LessonsWindowController() {
    // The window goes first, so the page never outlives the model it was created with.
    window_.reset();
    model_.reset();
}

void LessonsWindowController::show() {
    if (window_ && model_) {
        WindowHost::present(*window_);
        startLoad();
        return;
    }
    model_ = std::make_unique<LessonsViewModel>(store_, fetch_);
    QPointer<LessonsWindowController> self(this);
    model_->onAdded = [self] {
        if (self && self->onAdded) self->onAdded();
    };
    window_ = WindowHost::create(
        engine_, UiEngine::moduleFile(QStringLiteral("Windows"), QStringLiteral("LessonsView.qml")),
        model_.get(), QStringLiteral("Lộ trình học"), QSize(460, 620));
    WindowHost::present(*window_);
    startLoad();
}

void LessonsWindowController::startLoad() {
    QPointer<LessonsViewModel> model(model_.get());
    // The zero timer puts the load off until control is back in the event loop, so show returns
    // first.
    QTimer::singleShot(0, model_.get(), [model] {
        if (model) model->load();
    });
}

} // namespace vesko

namespace vesko {

LessonsViewModel::Fetch LessonsWindowController::feedFetch() {
    return [](std::function<void(LessonsViewModel::FeedResult)> done) {
        LessonsService::fetchOutcome(
            [done = std::move(done)](std::optional<std::vector<Lesson>> lessons) {
                // An absent result goes on as an empty list with the flag true, which keeps it
                // distinct from a feed without lessons.
                if (!lessons) return done({{}, true});
                done({std::move(*lessons), false});
            });
    };
}

} // namespace vesko
