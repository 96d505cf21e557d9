import QtQuick
import Vesko.Ui

// A labelled text on paper with a jade bar along its leading edge; the text is never cut.
Item {
    id: block

    property string label
    property string body

    implicitHeight: box.height + 16

    Rectangle {
        id: box
        objectName: "meaningBox"
        x: 18
        y: 8
        width: Math.max(0, block.width - 36)
        height: inner.implicitHeight + 24
        color: Style.paper

        Rectangle {
            width: 3
            height: parent.height
            color: Style.jade
        }
        Column {
            id: inner
            x: 12
            y: 12
            width: Math.max(0, parent.width - 24)
            spacing: 4

            Text {
                width: parent.width
                text: block.label
                textFormat: Text.PlainText
                font: Style.georgia(11)
                color: Style.muted
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "meaningText"
                width: parent.width
                text: block.body
                textFormat: Text.PlainText
                font: Style.georgia(14)
                color: Style.ink
                wrapMode: Text.Wrap
            }
        }
    }
}
