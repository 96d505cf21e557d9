import QtQuick
import Vesko.Popup

// The card's background: card colour in a rounded rectangle, with the seal-coloured spine
// along its leading edge when spineWidth is not 0.
Item {
    property real spineWidth: 78

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: CardStyle.card
    }
    Rectangle {
        visible: parent.spineWidth > 0
        width: parent.spineWidth
        height: parent.height
        radius: 14
        color: CardStyle.seal
    }
    Rectangle {
        // Squares off the spine's trailing side.
        visible: parent.spineWidth > 0
        x: parent.spineWidth - 14
        width: 14
        height: parent.height
        color: CardStyle.seal
    }
}
