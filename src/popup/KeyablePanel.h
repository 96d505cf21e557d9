#pragma once
// The floating panel that hosts a lookup card: frameless, above other windows, transparent
// around the card's rounded corners where the desktop composites, and able to take the keyboard
// focus.

#include <QQuickWindow>

#include <functional>

namespace vesko {

class KeyablePanel : public QQuickWindow {
    Q_OBJECT

public:
    explicit KeyablePanel(QWindow* parent = nullptr);

    // Runs on Esc, wherever the keyboard focus is inside the panel; the key goes no further.
    std::function<void()> onEsc;

    // Without a compositing manager a transparent pixel shows black, so the panel is then
    // filled with the card colour (and its card drawn with square corners); with one it is
    // transparent around the card, as it is until told otherwise.
    void setComposited(bool composited);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A press that no control takes drags the panel.
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace vesko
