// The quiz window's page: the mode picker, the question screen or the result, by the model's
// phase. Every control calls one operation of the model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// Last, so that its Label is the one meant here.
import Vesko.Ui

Rectangle {
    id: root
    required property var model

    objectName: "quizView"
    width: 460
    height: 600
    color: Style.paper

    readonly property int phasePicking: 0
    readonly property int phaseQuestion: 1
    readonly property int phaseFinished: 2
    readonly property int modeHanFromAm: 1
    readonly property int modeTypeAm: 2

    // Return presses the next button once a question is answered (the window's default button).
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.model.phase === root.phaseQuestion && root.model.answered
        onActivated: root.model.next()
    }

    // Mode picker.
    ColumnLayout {
        objectName: "picker"
        visible: root.model.phase === root.phasePicking
        anchors.fill: parent
        anchors.margins: 22
        spacing: 16
        Item {
            Layout.fillHeight: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Chọn chế độ kiểm tra"
            font.pixelSize: 20
            font.bold: true
            color: Style.ink
        }
        Repeater {
            model: root.model.modeTitles
            delegate: PlainButton {
                required property string modelData
                required property int index
                objectName: "mode" + index
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                implicitHeight: modeLabel.implicitHeight + 26
                text: modelData
                radius: 10
                fillColor: Style.jade
                onClicked: root.model.start(index)
                Label {
                    id: modeLabel
                    anchors.centerIn: parent
                    text: modelData
                    font.pixelSize: 15
                    color: Style.paper
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Câu hỏi tự sinh từ thẻ bạn đã học · +2 XP mỗi câu đúng"
            font.pixelSize: 11
            color: Style.muted
        }
        Item {
            Layout.fillHeight: true
        }
    }

    // Question screen.
    ColumnLayout {
        objectName: "question"
        visible: root.model.phase === root.phaseQuestion && root.model.hasCurrent
        anchors.fill: parent
        anchors.margins: 22
        spacing: 16

        // Progress.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "progressLine"
                    text: root.model.currentModeTitle + " · " + (root.model.index + 1) + "/" + root.model.questionCount
                    font.pixelSize: 12
                    color: Style.muted
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "scoreLine"
                    text: "✓ " + root.model.score
                    font.pixelSize: 12
                    color: Style.jade
                }
            }
            Rectangle {
                id: track
                Layout.fillWidth: true
                implicitHeight: 7
                radius: 4
                color: Style.line
                Rectangle {
                    objectName: "progressFill"
                    anchors.left: parent.left
                    height: parent.height
                    radius: 4
                    color: Style.jade
                    width: track.width * root.model.index / Math.max(1, root.model.questionCount)
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 4
        }

        // Prompt.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                objectName: "promptFront"
                visible: root.model.currentMode !== root.modeHanFromAm
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.model.currentFront
                font.family: Style.cjk
                font.pixelSize: root.model.currentFrontLength <= 2 ? 96 : 60
                color: Style.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "promptAm"
                visible: root.model.currentMode === root.modeHanFromAm
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.model.currentAm
                font.pixelSize: 26
                font.bold: true
                color: Style.seal
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "promptGloss"
                visible: root.model.currentMode === root.modeHanFromAm && root.model.currentGloss.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                horizontalAlignment: Text.AlignHCenter
                text: root.model.currentGloss
                font.pixelSize: 14
                color: Style.ink
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: root.model.currentMode === root.modeHanFromAm ? "Chọn chữ đúng" : root.model.currentMode === root.modeTypeAm ? "Gõ âm Hán-Việt" : "Chọn âm đúng"
                font.pixelSize: 12
                color: Style.muted
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 4
        }

        // Options of the choice modes.
        ColumnLayout {
            objectName: "options"
            visible: root.model.currentMode !== root.modeTypeAm
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: root.model.currentOptions
                delegate: PlainButton {
                    id: option
                    required property string modelData
                    required property int index
                    // 0 unanswered, 1 the answer, 2 the wrong pick, 3 any other option.
                    readonly property int look: {
                        root.model.answered;
                        root.model.selected;
                        return root.model.optionLook(modelData);
                    }
                    objectName: "option" + index
                    Layout.fillWidth: true
                    implicitHeight: optionLabel.implicitHeight + 24
                    enabled: !root.model.answered
                    text: modelData
                    radius: 10
                    fillColor: look === 1 ? Qt.rgba(Style.jade.r, Style.jade.g, Style.jade.b, 0.15) : look === 2 ? Qt.rgba(Style.seal.r, Style.seal.g, Style.seal.b, 0.12) : Style.card
                    frameColor: look === 1 ? Style.jade : look === 2 ? Style.seal : Style.line
                    onClicked: root.model.choose(modelData)
                    Label {
                        id: optionLabel
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: option.modelData
                        font.family: root.model.currentMode === root.modeHanFromAm ? Style.cjk : Style.serif
                        font.pixelSize: root.model.currentMode === root.modeHanFromAm ? 24 : 16
                        color: option.look === 0 ? Style.ink : option.look === 1 ? Style.jade : option.look === 2 ? Style.seal : Style.muted
                    }
                }
            }
        }

        // Typed answer.
        ColumnLayout {
            objectName: "typeField"
            visible: root.model.currentMode === root.modeTypeAm
            Layout.fillWidth: true
            spacing: 10
            TextField {
                id: field
                objectName: "answerField"
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                padding: 12
                horizontalAlignment: TextInput.AlignHCenter
                font.family: Style.serif
                font.pixelSize: 20
                color: Style.ink
                enabled: !root.model.answered
                text: root.model.typed
                background: Rectangle {
                    radius: 10
                    color: Style.card
                    // The placeholder stays while the field has the keyboard, as long as it is
                    // empty (the style's own one hides on focus when centred).
                    Label {
                        objectName: "placeholder"
                        anchors.centerIn: parent
                        visible: field.length === 0 && field.preeditText.length === 0
                        text: "âm…"
                        font.family: Style.serif
                        font.pixelSize: 20
                        color: Style.muted
                    }
                }
                onTextEdited: root.model.typed = text
                onAccepted: root.model.submitTyped()
                // A new question of this mode takes the keyboard at once.
                onVisibleChanged: if (visible && enabled)
                    forceActiveFocus()
                onEnabledChanged: if (visible && enabled)
                    forceActiveFocus()
            }
            PlainButton {
                objectName: "check"
                visible: !root.model.answered
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                implicitHeight: checkLabel.implicitHeight + 22
                text: "Kiểm tra"
                radius: 10
                fillColor: Style.seal
                onClicked: root.model.submitTyped()
                Label {
                    id: checkLabel
                    anchors.centerIn: parent
                    text: parent.text
                    font.pixelSize: 14
                    color: Style.paper
                }
            }
            Label {
                objectName: "typedFeedback"
                visible: root.model.answered
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.model.lastCorrect ? "Đúng! +2 XP" : "Đáp án: " + root.model.currentAnswer
                font.pixelSize: 14
                color: root.model.lastCorrect ? Style.jade : Style.seal
            }
        }

        // Next.
        PlainButton {
            objectName: "next"
            visible: root.model.answered
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            implicitHeight: nextLabel.implicitHeight + 24
            text: root.model.index + 1 < root.model.questionCount ? "Câu tiếp  (⏎)" : "Xong"
            radius: 10
            fillColor: Style.jade
            onClicked: root.model.next()
            Label {
                id: nextLabel
                anchors.centerIn: parent
                text: parent.text
                font.pixelSize: 15
                color: Style.paper
            }
        }
    }

    // Result.
    ColumnLayout {
        objectName: "result"
        visible: root.model.phase === root.phaseFinished
        anchors.fill: parent
        anchors.margins: 22
        spacing: 14
        Item {
            Layout.fillHeight: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "溫故知新"
            font.family: Style.cjk
            font.pixelSize: 38
            color: Style.ink
        }
        Label {
            objectName: "resultLine"
            Layout.alignment: Qt.AlignHCenter
            text: root.model.questionCount > 0 ? "Đúng " + root.model.score + "/" + root.model.questionCount : "Chưa đủ thẻ để kiểm tra"
            font.pixelSize: root.model.questionCount > 0 ? 22 : 18
            font.bold: true
            color: Style.seal
        }
        Label {
            objectName: "resultHint"
            Layout.alignment: Qt.AlignHCenter
            text: root.model.questionCount > 0 ? "+" + (2 * root.model.score) + " XP" : "Học thêm vài thẻ rồi quay lại nhé."
            font.pixelSize: root.model.questionCount > 0 ? 15 : 14
            color: root.model.questionCount > 0 ? Style.jade : Style.muted
        }
        PlainButton {
            objectName: "restart"
            Layout.fillWidth: true
            Layout.leftMargin: 60
            Layout.rightMargin: 60
            implicitHeight: restartLabel.implicitHeight + 24
            text: "Kiểm tra tiếp"
            radius: 10
            fillColor: Style.seal
            onClicked: root.model.reset()
            Label {
                id: restartLabel
                anchors.centerIn: parent
                text: parent.text
                font.pixelSize: 14
                color: Style.paper
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
