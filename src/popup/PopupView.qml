import QtQuick
import QtQuick.Controls.Basic
import Vesko.Popup
import Vesko.Ui

// The lookup card: a message card, or the spine, header, body and footer of a lookup.
// Its natural size (implicitWidth × implicitHeight) is what the panel is measured by.
Item {
    id: card

    required property PopupModel model
    // Re-read whenever the card's state changes, in the language current then.
    readonly property var t: model.texts
    // 0 where the desktop does not composite: the panel is then opaque and the card square.
    property real cornerRadius: 14

    implicitWidth: content.item ? content.item.implicitWidth : 0
    implicitHeight: content.item ? content.item.implicitHeight : 0

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: card.model.isMessage ? messageCard : lookupCard
    }

    CardBorder {
        anchors.fill: parent
        radius: card.cornerRadius
    }

    // ---- the message card --------------------------------------------------------------
    Component {
        id: messageCard

        Item {
            implicitWidth: 320
            implicitHeight: messageText.implicitHeight + 40

            CardFrame {
                anchors.fill: parent
                spineWidth: 0
                radius: card.cornerRadius
            }
            Text {
                id: messageText
                objectName: "messageText"
                // A 320-wide box with padding 20, centred when the panel is wider.
                x: Math.max(0, (parent.width - 320) / 2) + 20
                y: Math.max(20, (parent.height - implicitHeight) / 2)
                width: 280
                text: card.model.phrase
                textFormat: Text.PlainText
                font: Style.georgia(15)
                color: Style.ink
                wrapMode: Text.Wrap
            }
        }
    }

    // ---- the lookup card -----------------------------------------------------------------
    Component {
        id: lookupCard

        Item {
            id: lookup

            implicitWidth: spine.implicitWidth + 580
            implicitHeight: Math.max(spine.implicitHeight, column.implicitHeight)

            CardFrame {
                anchors.fill: parent
                radius: card.cornerRadius
            }

            Spine {
                id: spine
                height: parent.height
                entries: card.model.chars.map(c => ({
                                "text": c.character,
                                "isHan": true
                            }))
            }

            Item {
                id: column
                x: spine.width
                width: parent.width - spine.width
                height: parent.height
                implicitHeight: header.implicitHeight + 1 + scroller.naturalHeight + 1 + footer.implicitHeight

                Loader {
                    id: header
                    width: parent.width
                    sourceComponent: headerComponent
                }
                Divider {
                    id: topDivider
                    y: header.height
                    width: parent.width
                }
                Flickable {
                    id: scroller
                    objectName: "scrollBody"
                    readonly property real naturalHeight: bodyLoader.implicitHeight
                    y: topDivider.y + 1
                    width: parent.width
                    height: card.model.scrollable ? Math.max(0, column.height - y - 1 - footer.height) : naturalHeight
                    contentWidth: width
                    contentHeight: bodyLoader.implicitHeight
                    interactive: card.model.scrollable && contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar {
                        policy: card.model.scrollable && scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    Loader {
                        id: bodyLoader
                        width: scroller.width
                        sourceComponent: {
                            switch (card.model.body) {
                            case PopupModel.StrokePanel:
                                return strokePanel;
                            case PopupModel.Translation:
                                return translationBody;
                            default:
                                return rowsView;
                            }
                        }
                    }
                }
                Divider {
                    id: bottomDivider
                    y: scroller.y + scroller.height
                    width: parent.width
                }
                Loader {
                    id: footer
                    y: bottomDivider.y + 1
                    width: parent.width
                    sourceComponent: footerComponent
                }
            }
        }
    }

    Component {
        id: headerComponent

        Item {
            implicitHeight: 18 + title.implicitHeight + 3 + phraseLine.implicitHeight + 12

            Text {
                id: title
                objectName: "titleText"
                x: 18
                y: 18
                width: parent.width - 36
                text: card.model.title
                textFormat: Text.PlainText
                font: Style.georgiaBold(26)
                color: Style.seal
                wrapMode: Text.Wrap
                // A long phrase would push the body out of the panel.
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Text {
                id: phraseLine
                x: 18
                y: title.y + title.height + 3
                width: parent.width - 36
                text: card.model.phrase
                textFormat: Text.PlainText
                font: Style.georgia(14, true)
                color: Style.muted
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // A framed button of the footer, centred on the footer's line. Its 8 above and below are
    // measured from the serif's own line: a glyph that comes from a fallback font ("＋", "✓")
    // makes the text's line taller and its baseline lower, and the button would stand out of
    // the row.
    component FooterButton: TextButton {
        id: footerButton

        readonly property real extraAscent: contentItem.baselineOffset - serifLine.ascent
        readonly property real extraDescent: contentItem.implicitHeight - contentItem.baselineOffset - serifLine.descent

        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 14
        rightPadding: 14
        topPadding: 8 - extraAscent
        bottomPadding: 8 - extraDescent

        FontMetrics {
            id: serifLine
            font: footerButton.labelFont
        }
    }

    Component {
        id: footerComponent

        Item {
            implicitHeight: 14 + Math.max(buttons.implicitHeight, closeButton.implicitHeight) + 14

            Row {
                id: buttons
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                FooterButton {
                    objectName: "copyAmButton"
                    text: card.t.copyAm
                    textColor: Style.ink
                    frameColor: Style.line
                    onClicked: card.model.copyAm()
                }
                FooterButton {
                    objectName: "translateButton"
                    text: card.model.showTranslation ? card.t.readings : card.t.translate
                    textColor: card.model.showTranslation ? Style.paper : Style.seal
                    fillColor: card.model.showTranslation ? Style.seal : "transparent"
                    frameColor: Style.seal
                    onClicked: card.model.toggleTranslation()
                }
                FooterButton {
                    objectName: "addToStudyButton"
                    text: card.model.addedToStudy ? card.t.addAfter : card.t.addBefore
                    tip: card.t.addTip
                    textColor: card.model.addedToStudy ? Style.jade : Style.ink
                    frameColor: card.model.addedToStudy ? Style.jade : Style.line
                    onClicked: card.model.addToStudy()
                }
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

    // ---- the body's three views --------------------------------------------------------
    Component {
        id: rowsView

        Column {
            Column {
                width: parent.width
                topPadding: 6
                bottomPadding: 6

                Repeater {
                    model: card.model.chars
                    delegate: charRow
                }
            }
            Loader {
                width: parent.width
                active: card.model.charCount === 1
                visible: active
                sourceComponent: inlineStroke
            }
            Loader {
                width: parent.width
                active: card.model.hasNghia
                visible: active
                sourceComponent: MeaningBlock {
                    label: card.t.meaningLabel
                    body: card.model.nghia
                }
            }
        }
    }

    Component {
        id: inlineStroke

        Column {
            topPadding: 8
            bottomPadding: 8
            leftPadding: 18
            rightPadding: 18
            spacing: 6

            Text {
                text: card.t.inlineCaption
                textFormat: Text.PlainText
                font: Style.georgia(11)
                color: Style.muted
            }
            Item {
                width: parent.width - 36
                height: 300
                StrokeOrderView {
                    objectName: "strokeOrderView"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 260
                    height: 300
                    character: card.model.chars[0].character
                    side: 260
                    live: card.model.scrollable
                }
            }
        }
    }

    Component {
        id: charRow

        Item {
            id: row

            required property int index
            required property var modelData

            width: parent ? parent.width : 0

            readonly property bool editing: card.model.editingIndex === index
            readonly property bool hasGloss: modelData.gloss !== ""
            // Room for the readings and the gloss between the character and the buttons.
            readonly property real textRoom: Math.max(0, width - 18 - 34 - 12 - 12 - 8 - 12 - buttons.width - 18 - (hasGloss ? 12 : 0))
            // A pixel or two of slack: the laid-out line may be a little wider than the advance.
            readonly property real readingsNatural: Math.ceil(readingsMetrics.advanceWidth) + 2
            readonly property real glossNatural: Math.ceil(glossMetrics.advanceWidth) + 2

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
            // Two texts share the room: each may take half, and what one leaves the other may use.
            readonly property real readingsWidth: hasGloss ? Math.min(readingsNatural, Math.max(textRoom / 2, textRoom - glossNatural)) : Math.min(readingsNatural, textRoom)

            implicitHeight: 8 + Math.max(glyph.height, editing ? editor.y + editor.height - glyph.y : Math.max(readingsText.y + readingsText.height, hasGloss ? glossText.y + glossText.height : 0) - glyph.y) + 8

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

            // Readings, gloss and buttons.
            Text {
                id: readingsText
                visible: !row.editing
                x: glyph.x + glyph.width + 12
                anchors.baseline: glyph.baseline
                width: row.readingsWidth
                text: row.modelData.hasReadings ? row.modelData.readingsText : card.t.noReading
                textFormat: Text.PlainText
                font: Style.georgiaBold(16)
                color: row.modelData.hasReadings ? Style.ink : Style.muted
                wrapMode: Text.Wrap
            }
            Text {
                id: glossText
                visible: !row.editing && row.hasGloss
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
            Row {
                id: buttons
                visible: !row.editing
                x: row.width - 18 - width
                y: glyph.y + glyph.baselineOffset - height + 2
                spacing: 12

                IconButton {
                    objectName: "strokeButton"
                    visible: card.model.charCount >= 2
                    symbol: "icons/hand-draw.svg"
                    tip: card.t.strokeTip
                    onClicked: card.model.openStroke(row.index)
                }
                IconButton {
                    objectName: "editButton"
                    symbol: "icons/pencil.svg"
                    tip: card.t.editTip
                    onClicked: card.model.beginEdit(row.index)
                }
            }

            // The readings editor.
            Row {
                id: editor
                visible: row.editing
                x: glyph.x + glyph.width + 12
                y: glyph.y + glyph.baselineOffset - fieldBox.y - field.y - field.baselineOffset
                spacing: 12

                Rectangle {
                    id: fieldBox
                    width: 130 + 12
                    height: field.implicitHeight + 6
                    radius: 6
                    color: "transparent"
                    border.width: 1
                    border.color: Style.jade

                    TextField {
                        id: field
                        objectName: "readingsField"
                        x: 6
                        y: 3
                        width: 130
                        padding: 0
                        background: null
                        placeholderText: card.t.placeholder
                        placeholderTextColor: Style.muted
                        font: Style.georgiaBold(16)
                        color: Style.ink
                        selectByMouse: true
                        text: row.editing ? card.model.draft : ""
                        onTextEdited: card.model.draft = text
                        onAccepted: card.model.commitEdit()

                        readonly property bool wantsFocus: row.editing && card.model.fieldFocused
                        onWantsFocusChanged: if (wantsFocus)
                            forceActiveFocus()
                    }
                }
                TextButton {
                    objectName: "saveButton"
                    anchors.verticalCenter: fieldBox.verticalCenter
                    text: card.t.save
                    labelFont: Style.georgia(12)
                    textColor: Style.jade
                    onClicked: card.model.commitEdit()
                }
                TextButton {
                    objectName: "cancelButton"
                    anchors.verticalCenter: fieldBox.verticalCenter
                    text: card.t.cancel
                    labelFont: Style.georgia(12)
                    textColor: Style.muted
                    onClicked: card.model.cancelEdit()
                }
            }
        }
    }

    Component {
        id: strokePanel

        Column {
            id: panel

            readonly property int index: card.model.strokePanelIndex
            readonly property var entry: card.model.chars[index]

            topPadding: 14
            bottomPadding: 14
            spacing: 12

            Item {
                x: 18
                width: panel.width - 36
                height: Math.max(backButton.height, panelGlyph.height, panelReadings.height)

                TextButton {
                    id: backButton
                    objectName: "backButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.t.back
                    textColor: Style.seal
                    onClicked: card.model.backFromStroke()
                }
                Text {
                    id: panelGlyph
                    x: backButton.width + 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.entry.character
                    textFormat: Text.PlainText
                    font: Style.songti(22)
                    color: Style.ink
                }
                Text {
                    id: panelReadings
                    visible: panel.entry.hasReadings
                    x: panelGlyph.x + panelGlyph.width + 10
                    width: Math.max(0, parent.width - x)
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.entry.readingsText
                    textFormat: Text.PlainText
                    font: Style.georgiaBold(15)
                    color: Style.muted
                    elide: Text.ElideRight
                }
            }
            Item {
                width: panel.width
                height: 300
                StrokeOrderView {
                    objectName: "strokeOrderView"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 260
                    height: 300
                    character: panel.entry.character
                    side: 260
                    live: card.model.scrollable
                }
            }
            Loader {
                // Inside the panel's own padding, as the header row is.
                x: 18
                width: panel.width - 36
                active: panel.entry.gloss !== ""
                visible: active
                sourceComponent: MeaningBlock {
                    label: card.t.meaningLabel
                    body: panel.entry.gloss
                }
            }
        }
    }

    Component {
        id: translationBody

        Column {
            topPadding: 6
            bottomPadding: 6

            Loader {
                width: parent.width
                active: card.model.aiState === "done"
                visible: active
                sourceComponent: MeaningBlock {
                    objectName: "translationBlock"
                    label: card.t.translationLabel
                    body: card.model.aiText
                }
            }
            Column {
                visible: card.model.aiState !== "done"
                x: 18
                width: parent.width - 36
                topPadding: 18
                bottomPadding: 18
                spacing: 10

                Row {
                    width: parent.width
                    spacing: 8

                    BusyIndicator {
                        id: spinner
                        visible: card.model.aiState === "loading"
                        running: visible
                        implicitWidth: 16
                        implicitHeight: 16
                        padding: 0
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "statusText"
                        width: parent.width - (spinner.visible ? spinner.width + 8 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.model.aiState === "queued" ? card.t.queued : card.model.aiState === "failed" ? card.t.failed : card.t.pending
                        textFormat: Text.PlainText
                        font: Style.georgia(14)
                        color: Style.muted
                        wrapMode: Text.Wrap
                    }
                }
                TextButton {
                    objectName: "retryButton"
                    visible: card.model.aiState === "queued" || card.model.aiState === "failed"
                    text: card.t.retry
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 7
                    bottomPadding: 7
                    textColor: Style.seal
                    frameColor: Style.seal
                    onClicked: card.model.retry()
                }
            }
        }
    }
}
