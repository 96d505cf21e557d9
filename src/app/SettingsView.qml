// The settings page: the recorder of the lookup shortcut and the choice of UI language. Every
// text follows the language at once; each control calls one action of the model or sets the
// language.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

Rectangle {
    id: root

    required property QtObject model
    required property QtObject loc
    required property var theme

    objectName: "settingsView"
    width: 460
    height: 420
    color: theme.paper

    // The literal of the language in force; reading loc.lang ties every text to it.
    function tr(vi, zh, en) {
        return loc.lang === "zh" ? zh : (loc.lang === "en" ? en : vi)
    }

    component Label: Text {
        textFormat: Text.PlainText
        font.family: root.theme.serif
        font.pixelSize: 13
        color: root.theme.ink
    }

    // A button without chrome: its label, a thin rounded outline and an optional fill.
    component PlainButton: T.AbstractButton {
        id: button

        property color textColor: root.theme.ink
        property color fill: "transparent"
        property real textSize: 13

        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        opacity: pressed ? 0.6 : 1

        contentItem: Label {
            text: button.text
            color: button.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: button.textSize
        }
        background: Rectangle {
            color: button.fill
            radius: 8
            border.width: 1
            border.color: root.theme.line
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }

    component Card: Rectangle {
        default property alias content: column.data

        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft
        implicitHeight: column.implicitHeight + 2 * 16
        color: root.theme.card
        radius: 12
        border.width: 1
        border.color: root.theme.line
        clip: true

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 12
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 18

        Label {
            objectName: "heading"
            Layout.alignment: Qt.AlignLeft
            text: root.tr("Cài đặt", "設定", "Settings")
            font.family: root.theme.serifBold
            font.weight: Font.Bold
            font.pixelSize: 20
            color: root.theme.seal
        }

        Card {
            objectName: "shortcutCard"

            Label {
                objectName: "shortcutTitle"
                text: root.tr("Phím tắt tra cứu", "查詢快捷鍵", "Lookup shortcut")
                color: root.theme.muted
            }

            // One line at the set sizes. Where the installed serif is wider than the one the
            // sizes were made for, the row's texts shrink together just enough to stay on one
            // line inside the card, by the same factor while idle and while recording.
            RowLayout {
                id: shortcutRow

                readonly property string prompt: root.tr("Bấm tổ hợp phím…", "請按組合鍵…",
                                                         "Press a key combo…")
                readonly property string changeLabel: root.tr("Đổi phím tắt…", "更改快捷鍵…",
                                                              "Change shortcut…")
                readonly property string cancelLabel: root.tr("Huỷ", "取消", "Cancel")
                readonly property real room: parent.width - 2 * spacing - 2 * 14 - 2 * 2 * 12
                readonly property real fit: Math.min(
                    1, fitting(comboMetrics.advanceWidth, changeMetrics.advanceWidth),
                    fitting(promptMetrics.advanceWidth, cancelMetrics.advanceWidth))

                // The scale at which the recorder text and the two button labels fill the room;
                // the recorder box is at least 130 wide, padding included.
                function fitting(recorderWidth, changeWidth) {
                    const buttons = changeWidth + defaultMetrics.advanceWidth
                    const all = room / (recorderWidth + buttons)
                    return recorderWidth * all + 2 * 14 >= 130 ? all
                                                               : (room + 2 * 14 - 130) / buttons
                }

                spacing: 12

                component RecorderMetrics: TextMetrics {
                    font.family: root.theme.serifBold
                    font.weight: Font.Bold
                    font.pixelSize: 18
                }
                component LabelMetrics: TextMetrics {
                    font.family: root.theme.serif
                    font.pixelSize: 13
                }
                RecorderMetrics {
                    id: comboMetrics
                    text: root.model.comboText
                }
                RecorderMetrics {
                    id: promptMetrics
                    text: shortcutRow.prompt
                }
                LabelMetrics {
                    id: changeMetrics
                    text: shortcutRow.changeLabel
                }
                LabelMetrics {
                    id: cancelMetrics
                    text: shortcutRow.cancelLabel
                }
                LabelMetrics {
                    id: defaultMetrics
                    text: defaultButton.text
                }

                Rectangle {
                    objectName: "recorder"
                    readonly property bool recording: root.model.recording

                    Accessible.role: Accessible.StaticText
                    Accessible.name: recorderText.text

                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: Math.max(130, recorderText.implicitWidth + 2 * 14)
                    implicitHeight: Math.max(40, recorderText.implicitHeight)
                    color: root.theme.paper
                    radius: 8
                    border.width: recording ? 2 : 1
                    border.color: recording ? root.theme.jade : root.theme.line

                    Label {
                        id: recorderText
                        objectName: "recorderText"
                        anchors.centerIn: parent
                        text: parent.recording ? shortcutRow.prompt : root.model.comboText
                        font.family: root.theme.serifBold
                        font.weight: Font.Bold
                        font.pixelSize: 18 * shortcutRow.fit
                        color: parent.recording ? root.theme.jade : root.theme.ink
                    }
                }

                PlainButton {
                    id: changeButton
                    objectName: "changeButton"
                    Layout.alignment: Qt.AlignVCenter
                    textSize: 13 * shortcutRow.fit
                    text: root.model.recording ? shortcutRow.cancelLabel : shortcutRow.changeLabel
                    onClicked: root.model.changeShortcut()
                }

                PlainButton {
                    id: defaultButton
                    objectName: "defaultButton"
                    Layout.alignment: Qt.AlignVCenter
                    textSize: 13 * shortcutRow.fit
                    text: root.tr("Mặc định Alt+D", "預設 Alt+D", "Default Alt+D")
                    textColor: root.theme.muted
                    onClicked: root.model.restoreDefault()
                }
            }

            Label {
                objectName: "warning"
                visible: root.model.hasWarning
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: root.model.warning
                font.pixelSize: 12
                color: root.theme.seal
            }

            Label {
                objectName: "hint"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: root.tr("Cần ít nhất 1 phím bổ trợ (Ctrl, Alt, Shift, Super). Esc để huỷ.",
                              "需至少一個輔助鍵（Ctrl、Alt、Shift、Super）。按 Esc 取消。",
                              "Need at least one modifier (Ctrl, Alt, Shift, Super). Esc to cancel.")
                font.pixelSize: 12
                color: root.theme.muted
            }
        }

        Card {
            objectName: "languageCard"

            Label {
                objectName: "languageTitle"
                text: root.tr("Ngôn ngữ", "語言", "Language")
                color: root.theme.muted
            }

            RowLayout {
                id: languages

                readonly property real rowWidth: Math.min(320, parent.width)
                readonly property real share: (rowWidth - 2 * spacing) / 3

                Layout.preferredWidth: rowWidth
                spacing: 8

                Repeater {
                    // Each language under its own name, whatever the language in force.
                    model: [
                        { code: "vi", name: "Tiếng Việt" },
                        { code: "zh", name: "中文" },
                        { code: "en", name: "English" }
                    ]

                    PlainButton {
                        required property var modelData
                        readonly property bool selected: root.loc.lang === modelData.code

                        objectName: "language_" + modelData.code
                        Layout.preferredWidth: languages.share
                        Layout.fillHeight: true
                        leftPadding: 0
                        rightPadding: 0
                        text: modelData.name
                        textColor: selected ? root.theme.paper : root.theme.ink
                        fill: selected ? root.theme.seal : root.theme.paper
                        onClicked: root.loc.lang = modelData.code
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
