// The settings page: the recorder of the lookup shortcut and the choice of UI language. Every
// text follows the language at once; each control calls one action of the model or sets the
// language.
import QtQuick
import QtQuick.Layouts
import Vesko.Ui

Rectangle {
    id: root

    required property QtObject model

    objectName: "settingsView"
    width: 460
    height: 420
    color: Style.paper

    // The page's buttons: their label in a thin rounded outline.
    component FramedButton: TextButton {
        property real textSize: 13

        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        // A whole pixel size, as a font's pixelSize takes it.
        labelFont: Style.georgia(Math.floor(textSize))
        frameColor: Style.line
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    component Card: Rectangle {
        default property alias content: column.data

        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft
        implicitHeight: column.implicitHeight + 2 * 16
        color: Style.card
        radius: 12
        border.width: 1
        border.color: Style.line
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
            text: Localization.t("Cài đặt", "設定", "Settings")
            font.family: Style.serif
            font.weight: Font.Bold
            font.pixelSize: 20
            color: Style.seal
        }

        Card {
            objectName: "shortcutCard"

            Label {
                objectName: "shortcutTitle"
                text: Localization.t("Phím tắt tra cứu", "查詢快捷鍵", "Lookup shortcut")
                font.pixelSize: 13
                color: Style.muted
            }

            // One line at the set sizes. Where the texts of the state shown (idle or recording)
            // do not fit at those sizes with the installed serif, they shrink just enough to stay
            // on one line inside the card; the other state's texts play no part.
            RowLayout {
                id: shortcutRow

                readonly property string prompt: Localization.t("Bấm tổ hợp phím…", "請按組合鍵…",
                                                         "Press a key combo…")
                readonly property string changeLabel: Localization.t("Đổi phím tắt…", "更改快捷鍵…",
                                                              "Change shortcut…")
                readonly property string cancelLabel: Localization.t("Huỷ", "取消", "Cancel")
                // The width left for the recorder box and the two labels.
                readonly property real room: parent.width - 2 * spacing - 2 * 2 * 12
                readonly property var fit: root.model.recording
                                           ? fitting(promptMetrics.advanceWidth, cancelMetrics.advanceWidth)
                                           : fitting(comboMetrics.advanceWidth, changeMetrics.advanceWidth)

                // The scales ({recorder, labels}, at most 1) at which the recorder text and the
                // two button labels fill the room. The recorder box is its text with 14 each side,
                // but at least 130 wide: while the text is narrower than that, the box does not
                // shrink with it, so only the labels give way.
                function fitting(recorderWidth, changeWidth) {
                    const labels = changeWidth + defaultMetrics.advanceWidth
                    const together = (room - 2 * 14) / (recorderWidth + labels)
                    if (recorderWidth * together + 2 * 14 >= 130)
                        return { recorder: Math.min(1, together), labels: Math.min(1, together) }
                    return {
                        recorder: Math.min(1, (130 - 2 * 14) / recorderWidth),
                        labels: Math.min(1, (room - 130) / labels)
                    }
                }

                spacing: 12

                component RecorderMetrics: TextMetrics {
                    font.family: Style.serif
                    font.weight: Font.Bold
                    font.pixelSize: 18
                }
                component LabelMetrics: TextMetrics {
                    font.family: Style.serif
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
                    color: Style.paper
                    radius: 8
                    border.width: recording ? 2 : 1
                    border.color: recording ? Style.jade : Style.line

                    Label {
                        id: recorderText
                        objectName: "recorderText"
                        anchors.centerIn: parent
                        text: parent.recording ? shortcutRow.prompt : root.model.comboText
                        font.family: Style.serif
                        font.weight: Font.Bold
                        font.pixelSize: Math.floor(18 * shortcutRow.fit.recorder)
                        color: parent.recording ? Style.jade : Style.ink
                    }
                }

                FramedButton {
                    id: changeButton
                    objectName: "changeButton"
                    Layout.alignment: Qt.AlignVCenter
                    textSize: 13 * shortcutRow.fit.labels
                    text: root.model.recording ? shortcutRow.cancelLabel : shortcutRow.changeLabel
                    onClicked: root.model.changeShortcut()
                }

                FramedButton {
                    id: defaultButton
                    objectName: "defaultButton"
                    Layout.alignment: Qt.AlignVCenter
                    textSize: 13 * shortcutRow.fit.labels
                    text: Localization.t("Mặc định Alt+D", "預設 Alt+D", "Default Alt+D")
                    textColor: Style.muted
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
                color: Style.seal
            }

            Label {
                objectName: "hint"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: Localization.t("Cần ít nhất 1 phím bổ trợ (Ctrl, Alt, Shift, Super). Esc để huỷ.",
                              "需至少一個輔助鍵（Ctrl、Alt、Shift、Super）。按 Esc 取消。",
                              "Need at least one modifier (Ctrl, Alt, Shift, Super). Esc to cancel.")
                font.pixelSize: 12
                color: Style.muted
            }
        }

        Card {
            objectName: "languageCard"

            Label {
                objectName: "languageTitle"
                text: Localization.t("Ngôn ngữ", "語言", "Language")
                font.pixelSize: 13
                color: Style.muted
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

                    FramedButton {
                        required property var modelData
                        readonly property bool selected: Localization.lang === modelData.code

                        objectName: "language_" + modelData.code
                        Layout.preferredWidth: languages.share
                        Layout.fillHeight: true
                        leftPadding: 0
                        rightPadding: 0
                        text: modelData.name
                        textColor: selected ? Style.paper : Style.ink
                        fillColor: selected ? Style.seal : Style.paper
                        onClicked: Localization.lang = modelData.code
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
