#pragma once
// The floating panel that hosts a lookup card: frameless, above other windows, transparent
// around the card's rounded corners, and able to take the keyboard focus.

#include <QQuickWindow>

#include <functional>

namespace vesko {

class KeyablePanel : public QQuickWindow {
    Q_OBJECT

public:
    explicit KeyablePanel(QWindow* parent = nullptr);

    // Runs on Esc, wherever the keyboard focus is inside the panel; the key goes no further.
    std::function<void()> onEsc;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A press that no control takes drags the panel.
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace vesko
