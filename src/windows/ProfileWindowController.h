#pragma once
// Owns the learning profile window and its model: created on the first `show`, kept for the
// life of the process, refreshed with a new snapshot on every `show` and `reload`.

#include <QObject>
#include <QQuickView>

#include <functional>
#include <memory>

namespace vesko {

class StudyStore;
class ProfileModel;
class UiEngine;

class ProfileWindowController : public QObject {
public:
    // The window is made in `engine`, which outlives the controller.
    ProfileWindowController(UiEngine& engine, StudyStore& store, QObject* parent = nullptr);
    ~ProfileWindowController() override;

    void show();
    // Awards newly earned badges and refreshes the page when the window exists (open or not).
    void reload();

    QQuickView* window() const { return window_.get(); }
    ProfileModel* model() const { return model_.get(); }

    std::function<void()> onStudy;
    std::function<void()> onQuiz;

private:
    UiEngine& engine_;
    StudyStore& store_;
    std::unique_ptr<ProfileModel> model_;
    std::unique_ptr<QQuickView> window_;
};

} // namespace vesko
