import QtQuick
import QtQuick.Controls.Basic
import Vesko.Popup
import Vesko.Ui

// The reverse-lookup card: for every syllable the Hán characters that read so, best first;
// a click on a row copies its character.
Item {
    id: card

    required property ReversePopupModel model
    readonly property var t: model.texts
    // 0 where the desktop does not composite: the panel is then opaque and the card square.
    property real cornerRadius: 14

    implicitWidth: spine.implicitWidth + 560
    implicitHeight: Math.max(spine.implicitHeight, column.implicitHeight)

    CardFrame {
        anchors.fill: parent
        radius: card.cornerRadius
    }

    Spine {
        id: spine
        height: parent.height
        entries: card.model.spine
    }

    Item {
        id: column
        x: spine.width
        width: parent.width - spine.width
        height: parent.height
        implicitHeight: header.implicitHeight + 1 + scroller.naturalHeight + 1 + footer.implicitHeight

        Item {
            id: header
            width: parent.width
            height: implicitHeight
            implicitHeight: 18 + headline.height + 3 + subline.height + 12

            Text {
                id: headline
                objectName: "headline"
                x: 18
                y: 18
                width: parent.width - 36
                text: card.model.topHan !== "" ? card.model.topHan : card.model.queryDisplay
                textFormat: Text.PlainText
                font: card.model.topHan !== "" ? Style.songti(30) : Style.georgiaBold(26)
                color: Style.seal
                wrapMode: Text.Wrap
            }
            Text {
                id: subline
                x: 18
                y: headline.y + headline.height + 3
                width: parent.width - 36
                text: card.model.topHan !== "" ? card.model.queryDisplay : card.t.subtitle
                textFormat: Text.PlainText
                font: Style.georgia(14, true)
                color: Style.muted
                wrapMode: Text.Wrap
            }
        }
        Divider {
            id: topDivider
            y: header.height
            width: parent.width
        }
        Flickable {
            id: scroller
            objectName: "scrollBody"
            readonly property real naturalHeight: body.implicitHeight
            y: topDivider.y + 1
            width: parent.width
            height: card.model.scrollable ? Math.max(0, column.height - y - 1 - footer.height) : naturalHeight
            contentWidth: width
            contentHeight: body.implicitHeight
            interactive: card.model.scrollable && contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {
                policy: card.model.scrollable && scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: body
                width: scroller.width

                Text {
                    objectName: "noMatchText"
                    visible: card.model.hasNoMatch
                    x: 18
                    width: parent.width - 36
                    topPadding: 18
                    bottomPadding: 18
                    text: card.t.noMatch
                    textFormat: Text.PlainText
                    font: Style.georgia(14)
                    color: Style.ink
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: card.model.hasNoMatch ? [] : card.model.sections
                    delegate: Column {
                        id: section

                        required property var modelData

                        width: body.width

                        Text {
                            objectName: "syllableTitle"
                            visible: !card.model.singleSyllable
                            x: 18
                            width: parent.width - 36
                            topPadding: 10
                            bottomPadding: 2
                            text: section.modelData.title
                            textFormat: Text.PlainText
                            font: Style.georgiaBold(15)
                            color: Style.seal
                            wrapMode: Text.Wrap
                        }
                        Text {
                            visible: section.modelData.candidates.length === 0
                            x: 18
                            topPadding: 6
                            bottomPadding: 6
                            text: card.t.none
                            textFormat: Text.PlainText
                            font: Style.georgia(14)
                            color: Style.muted
                        }
                        Column {
                            visible: section.modelData.candidates.length > 0
                            width: parent.width
                            topPadding: 6
                            bottomPadding: 6

                            Repeater {
                                model: section.modelData.candidates
                                delegate: candidateRow
                            }
                        }
                    }
                }
            }
        }
        Divider {
            id: bottomDivider
            y: scroller.y + scroller.height
            width: parent.width
        }
        Item {
            id: footer
            y: bottomDivider.y + 1
            width: parent.width
            height: implicitHeight
            implicitHeight: 14 + Math.max(hint.implicitHeight, closeButton.implicitHeight) + 14

            Text {
                id: hint
                visible: !card.model.hasNoMatch
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                text: card.t.hint
                textFormat: Text.PlainText
                font: Style.georgia(13)
                color: Style.muted
            }
            TextButton {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: card.t.close
                textColor: Style.muted
                onClicked: card.model.close()
            }
        }
    }

    CardBorder {
        anchors.fill: parent
        radius: card.cornerRadius
    }

    Component {
        id: candidateRow

        PlainButton {
            id: row

            required property var modelData
            readonly property string character: modelData.character
            readonly property bool isCopied: card.model.copied !== "" && card.model.copied === modelData.key
            readonly property bool hasGloss: modelData.gloss !== ""
            // Room for the readings and the gloss between the character and the copy mark.
            readonly property real textRoom: Math.max(0, width - 18 - 34 - 12 - 12 - 8 - 12 - mark.width - 18 - (hasGloss ? 12 : 0))
            // A pixel or two of slack: the laid-out line may be a little wider than the advance.
            readonly property real readingsNatural: Math.ceil(readingsMetrics.advanceWidth) + 2
            readonly property real glossNatural: Math.ceil(glossMetrics.advanceWidth) + 2
            // Two texts share the room: each may take half, and what one leaves the other may use.
            readonly property real readingsWidth: hasGloss ? Math.min(readingsNatural, Math.max(textRoom / 2, textRoom - glossNatural)) : Math.min(readingsNatural, textRoom)

            objectName: "candidateRow"
            width: parent ? parent.width : 0
            text: modelData.character
            onClicked: card.model.copyChar(modelData.character)

            TextMetrics {
                id: readingsMetrics
                font: readingsText.font
                text: readingsText.text
            }
            TextMetrics {
                id: glossMetrics
                font: glossText.font
                text: glossText.text
            }

            contentItem: Item {
                implicitHeight: 8 + Math.max(glyph.height, readingsText.y + readingsText.height - glyph.y, row.hasGloss ? glossText.y + glossText.height - glyph.y : 0) + 8

                Text {
                    id: glyph
                    x: 18
                    y: 8
                    width: 34
                    text: row.modelData.character
                    textFormat: Text.PlainText
                    font: Style.songti(26)
                    color: Style.ink
                }
                Text {
                    id: readingsText
                    x: glyph.x + glyph.width + 12
                    anchors.baseline: glyph.baseline
                    width: row.readingsWidth
                    text: row.modelData.readingsText
                    textFormat: Text.PlainText
                    font: Style.georgiaBold(16)
                    color: Style.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    id: glossText
                    visible: row.hasGloss
                    x: readingsText.x + readingsText.width + 12
                    anchors.baseline: glyph.baseline
                    width: Math.max(0, Math.min(row.glossNatural, row.textRoom - row.readingsWidth))
                    text: "(" + row.modelData.gloss + ")"
                    textFormat: Text.PlainText
                    font: Style.georgia(13, true)
                    color: Style.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Item {
                    id: mark
                    x: row.width - 18 - width
                    y: glyph.y + glyph.baselineOffset - height + 2
                    width: row.isCopied ? copiedWord.implicitWidth : 14
                    height: row.isCopied ? copiedWord.implicitHeight : 14

                    Text {
                        id: copiedWord
                        objectName: "copiedMark"
                        visible: row.isCopied
                        text: card.t.copied
                        textFormat: Text.PlainText
                        font: Style.georgia(11)
                        color: Style.jade
                    }
                    Image {
                        visible: !row.isCopied
                        source: "icons/copy.svg"
                        sourceSize.width: 14
                        sourceSize.height: 14
                        width: 14
                        height: 14
                    }
                }
            }
        }
    }
}
