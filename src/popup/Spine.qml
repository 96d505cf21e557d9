import QtQuick
import Vesko.Popup
import Vesko.Ui

// The seal-coloured band at the card's leading edge: one entry per character or syllable at
// the top, the product mark at the bottom.
Item {
    id: spine

    // [{text, isHan}]: a Hán character in large type, or a syllable on one line.
    property var entries: []

    readonly property real entriesHeight: column.implicitHeight

    implicitWidth: 78
    // Padding 22, the entries, a gap of at least 12 between two spacings of 10, the mark.
    implicitHeight: 22 + entriesHeight + 10 + 12 + 10 + mark.implicitHeight + 22

    Item {
        id: clipBox
        x: 0
        y: 22
        width: parent.width
        // When the card is shorter than the entries, they are cut above the mark.
        height: Math.max(0, parent.height - 22 - 10 - 12 - 10 - mark.height - 22)
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 10

            Repeater {
                model: spine.entries
                delegate: Text {
                    required property var modelData
                    // An entry that does not fit whole is left out rather than cut.
                    opacity: y + height <= clipBox.height ? 1 : 0
                    width: column.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.text
                    textFormat: Text.PlainText
                    color: Style.paper
                    font: modelData.isHan ? Style.songti(34) : Style.georgiaBold(18)
                    // Syllables stay on one line, shrinking down to half size to fit.
                    wrapMode: Text.NoWrap
                    fontSizeMode: modelData.isHan ? Text.FixedSize : Text.HorizontalFit
                    minimumPixelSize: 9
                    leftPadding: modelData.isHan ? 0 : 4
                    rightPadding: modelData.isHan ? 0 : 4
                }
            }
        }
    }

    SealMark {
        id: mark
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 22 - height
    }
}
