#pragma once
// Owns the lessons window and its model: created on the first `show`, kept for the life of the
// process; every `show` starts a new load of the lesson feed.

#include "windows/LessonsViewModel.h"

#include <QObject>
#include <QQuickView>

#include <functional>
#include <memory>

namespace vesko {

class StudyStore;
class UiEngine;

class LessonsWindowController : public QObject {
public:
    // The window is made in `engine`, which outlives the controller. Without `fetch` the
    // lessons come from the web service's feed.
    LessonsWindowController(UiEngine& engine, StudyStore& store, LessonsViewModel::Fetch fetch = {},
                            QObject* parent = nullptr);
    ~LessonsWindowController() override;

    void show();

    QQuickView* window() const { return window_.get(); }
    LessonsViewModel* model() const { return model_.get(); }

    // Runs after an add that put at least one card into the deck.
    std::function<void()> onAdded;

    // The web service's lesson feed as the model fetches it.
    static LessonsViewModel::Fetch feedFetch();

private:
    void startLoad();

    UiEngine& engine_;
    StudyStore& store_;
    LessonsViewModel::Fetch fetch_;
    std::unique_ptr<LessonsViewModel> model_;
    std::unique_ptr<QQuickView> window_;
};

} // namespace vesko
