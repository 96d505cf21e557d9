/*
 * Opens the quiz window on demand and reports the end of a quiz through onFinish. The controller
 * stores no pointer to the model: show makes it a child of the window, and model looks it up
 * there, so the two are destroyed together.
 */
#include "windows/QuizWindowController.h"

#include "ui/UiEngine.h"
#include "ui/WindowHost.h"
#include "windows/QuizModel.h"

#include <QPointer>

namespace vesko {

QuizWindowController::QuizWindowController(UiEngine& engine, StudyStore& store, QObject* parent)
    : QObject(parent), engine_(engine), store_(store) {}

QuizWindowController::~QuizWindowController() = default;

QuizModel* QuizWindowController::model() const {
    // The empty name matches any child, so the type alone decides; this relies on show having set
    // the window as the model's parent.
    return window_ ? window_->findChild<QuizModel*>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

void QuizWindowController::show() {
    // An existing window is only presented again; its quiz is neither restarted nor reloaded.
    if (window_) {
        WindowHost::present(*window_);
        return;
    }
    auto* model = new QuizModel(store_);
    QPointer<QuizWindowController> self(this);
    model->onFinish = [self] {
        if (self && self->onFinish) self->onFinish();
    };
    window_ = WindowHost::create(
        engine_, UiEngine::moduleFile(QStringLiteral("Windows"), QStringLiteral("QuizView.qml")),
        model, QStringLiteral("Kiểm tra"), QSize(460, 600));
    model->setParent(window_.get()); // the window keeps the model for as long as it lives
    WindowHost::present(*window_);
}

} // namespace vesko
