import QtQuick
import Vesko.Popup

// A text button; with a frame colour it is framed by a rounded 1-pixel stroke.
PlainButton {
    id: control

    property alias label: labelText.text
    property font labelFont: CardStyle.georgia(13)
    property color textColor: CardStyle.ink
    property color frameColor: "transparent"
    property color fillColor: "transparent"
    property real radius: 8

    text: label
    contentItem: Text {
        id: labelText
        textFormat: Text.PlainText
        font: control.labelFont
        color: control.textColor
    }
    background: Rectangle {
        radius: control.radius
        color: control.fillColor
        border.width: control.frameColor.a > 0 ? 1 : 0
        border.color: control.frameColor
    }
}
