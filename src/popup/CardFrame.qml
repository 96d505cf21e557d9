import QtQuick
import Vesko.Ui

// The card's background: card colour in a rounded rectangle, with the seal-coloured spine
// along its leading edge when spineWidth is not 0.
Item {
    id: frame

    property real spineWidth: 78
    property real radius: 14

    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: Style.card
    }
    Rectangle {
        visible: frame.spineWidth > 0
        width: frame.spineWidth
        height: parent.height
        radius: frame.radius
        color: Style.seal
    }
    Rectangle {
        // Squares off the spine's trailing side.
        visible: frame.spineWidth > 0 && frame.radius > 0
        x: frame.spineWidth - frame.radius
        width: frame.radius
        height: parent.height
        color: Style.seal
    }
}
