#pragma once
// Owns the one floating panel that shows lookup results and status messages beside the mouse
// pointer: builds the card, measures off-screen copies of it so that the panel opens at its
// final size, clamps and places the panel, and closes it on Esc, on focus loss, on the close
// button and after the readings are copied. It also writes what the cards copy to the
// clipboard.
//
// The cards are made in the application's one QML engine; they use Qt WebEngine (see
// UiEngine.h for what the program does first).

#include "core/LookupResult.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupModel.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;

namespace vesko {

class Clipboard;
class UiEngine;

class PopupController : public QObject {
    Q_OBJECT

public:
    using SaveReading = std::function<void(const QString& character, const QString& text)>;

    // The engine and the clipboard must outlive the controller.
    PopupController(UiEngine& engine, Clipboard& clipboard, QObject* parent = nullptr);
    ~PopupController() override;

    // Shows the lookup card for `result` (a lookup or the message form).
    void show(const PhraseLookup& result, SaveReading onSaveReading = {},
              PopupModel::TranslateHandler onAITranslate = {},
              std::function<void()> onAddToStudy = {});
    // Shows the reverse-lookup card.
    void showReverse(const ReverseLookup& result);
    // Closes the open panel, if any; a closed panel is never reused.
    void close();

    // The open panel, or null.
    KeyablePanel* panel() const { return m_panel; }
    // The card shown in the open panel, or null.
    QQuickItem* card() const { return m_card; }
    // The natural sizes of the off-screen copies the last opening measured (heights at the
    // panel's width), in the order they were measured.
    const std::vector<QSizeF>& lastMeasuredSizes() const { return m_lastMeasured; }

    // The panel's size for a card of natural size `natural`: at most 640 wide and 0.72 of the
    // main screen's visible height high (648 without a screen), then at least 360 × 200.
    static QSizeF clampedSize(QSizeF natural, std::optional<QRectF> mainVisibleFrame);

    // A screen as the panel sees it: its whole frame and the part that windows may use.
    struct ScreenArea {
        QRectF frame;
        QRectF visible;
    };
    // The panel's top-left corner: 12 right of and 12 below the pointer, kept 8 inside the
    // visible frame of the screen under the pointer (else of the main screen); when the panel
    // does not fit, its right and top edges stay inside. Without any screen: the pointer.
    static QPointF positionAtMouse(QPointF pointer, QSizeF size,
                                   const std::vector<ScreenArea>& screens,
                                   std::optional<std::size_t> mainScreen);

    // Supplies the pointer position (tests); the default reads QCursor::pos().
    std::function<QPointF()> pointerPosition;

signals:
    // The panel has been placed and shown.
    void panelShown();
    void panelClosed();

private:
    QQmlComponent& popupComponent();
    QQmlComponent& reverseComponent();
    // Lays each copy out off screen and returns the largest natural width, and the largest
    // natural height at the width the panel will have.
    QSizeF measure(QQmlComponent& component, const std::vector<QObject*>& models,
                   std::optional<QRectF> mainVisibleFrame);
    void present(QQmlComponent& component, QObject* model, const std::vector<QObject*>& copies);
    void copyText(const QString& text);

    UiEngine& m_engine;
    Clipboard& m_clipboard;
    QQmlComponent* m_popupComponent = nullptr;
    QQmlComponent* m_reverseComponent = nullptr;
    QPointer<KeyablePanel> m_panel;
    QPointer<QQuickItem> m_card;
    std::vector<QSizeF> m_lastMeasured;
};

} // namespace vesko
