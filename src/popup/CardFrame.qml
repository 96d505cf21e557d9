import QtQuick
import Vesko.Ui

// The card's background: card colour in a rounded rectangle, with the seal-coloured spine
// along its leading edge when spineWidth is not 0.
Item {
    property real spineWidth: 78

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Style.card
    }
    Rectangle {
        visible: parent.spineWidth > 0
        width: parent.spineWidth
        height: parent.height
        radius: 14
        color: Style.seal
    }
    Rectangle {
        // Squares off the spine's trailing side.
        visible: parent.spineWidth > 0
        x: parent.spineWidth - 14
        width: 14
        height: parent.height
        color: Style.seal
    }
}
