import QtQuick
import Vesko.Ui

// A button whose content is its text on one line; with a frame colour it is framed by a rounded
// 1-pixel stroke.
PlainButton {
    id: control

    property font labelFont: Style.georgia(13)
    property color textColor: Style.ink
    // Where the text sits when the button is given more room than the text needs.
    property alias horizontalAlignment: label.horizontalAlignment
    property alias verticalAlignment: label.verticalAlignment

    radius: 8
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: control.labelFont
        color: control.textColor
    }
}
