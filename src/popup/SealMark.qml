import QtQuick
import Vesko.Ui

// The product mark at the foot of a card's spine.
Item {
    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Style.paper.r, Style.paper.g, Style.paper.b, 0.7)
    }
    Text {
        anchors.fill: parent
        anchors.margins: 2
        text: "Vesko"
        textFormat: Text.PlainText
        font: Style.songti(17)
        // The mark is wider than its box at full size: shrink it to fit on one line.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Style.paper
    }
}
