#pragma once
// One picture the view renderer makes: a view in one state. Each group of views contributes a
// list of scenes (popupScenes(), …); main.cpp renders them all or the ones asked for.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QQuickWindow;

namespace vesko {

class LookupService;
class PopupController;
class UiEngine;

// What the scenes may use; owned by main for the whole run.
struct SceneContext {
    // The engine every view is made in, and its language.
    UiEngine& engine;
    PopupController& popup;
    // The real dictionary, when dict.sqlite is among the resources; else null.
    const LookupService* lookup = nullptr;
};

struct Scene {
    QString name; // the PNG's file name without ".png"
    // Shows the view in its state and returns the window to picture (null: nothing to show).
    std::function<QQuickWindow*(SceneContext&)> show;
    // The view holds a stroke-order page: wait for its data (or its error) before the picture.
    bool waitsForStrokes = false;
};

std::vector<Scene> popupScenes();
std::vector<Scene> windowScenes(); // the study, quiz, profile and lessons windows

} // namespace vesko
