#include "windows/LessonsWindowController.h"

#include "windows/WindowHost.h"

#include <QPointer>
#include <QTimer>

namespace vesko {

LessonsWindowController::LessonsWindowController(StudyStore& store, LessonsViewModel::Fetch fetch,
                                                 QObject* parent)
    : QObject(parent), store_(store), fetch_(fetch ? std::move(fetch) : feedFetch()) {}

LessonsWindowController::~LessonsWindowController() {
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
    window_ = WindowHost::create(QUrl(QStringLiteral("qrc:/qt/qml/Vesko/Windows/LessonsView.qml")),
                                 model_.get(), QStringLiteral("Lộ trình học"), QSize(460, 620));
    WindowHost::present(*window_);
    startLoad();
}

void LessonsWindowController::startLoad() {
    QPointer<LessonsViewModel> model(model_.get());
    QTimer::singleShot(0, model_.get(), [model] {
        if (model) model->load();
    });
}

} // namespace vesko

namespace vesko {

LessonsViewModel::Fetch LessonsWindowController::feedFetch() {
    return [](std::function<void(LessonsViewModel::FeedResult)> done) {
        LessonsService::fetch([done = std::move(done)](std::vector<Lesson> lessons) {
            // The feed client answers a failure and an empty feed alike with no lessons.
            const bool failed = lessons.empty();
            done({std::move(lessons), failed});
        });
    };
}

} // namespace vesko
