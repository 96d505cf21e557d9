// The study window's page: counts, then the current card with its controls, or the finished
// screen. Reads the model's properties and calls reveal, pick and grade; decides nothing.
import QtQuick
import QtQuick.Layouts
import Vesko.Ui

Rectangle {
    id: root
    required property var model
    objectName: "studyView"
    width: 460
    height: 620
    color: Style.paper

    component Stat: ColumnLayout {
        property string label
        property string value
        spacing: 2
        Label {
            text: parent.label
            font.pixelSize: 11
            color: Style.muted
        }
        Label {
            text: parent.value
            font.pixelSize: 16
            font.bold: true
            color: Style.ink
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 16
            Stat {
                label: "🔥 Chuỗi"
                value: String(root.model.summary.streak)
            }
            Stat {
                label: "Ôn hôm nay"
                value: String(root.model.summary.reviewedToday)
            }
            Stat {
                objectName: "remaining"
                label: "Còn lại"
                value: String(root.model.summary.dueReviews + root.model.summary.newRemaining)
            }
            Item {
                Layout.fillWidth: true
            }
            Stat {
                label: "Đã học"
                value: root.model.summary.learned + "/" + root.model.summary.total
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.line
        }

        // Card body: the card and its controls sit at the bottom of the page.
        ColumnLayout {
            objectName: "cardBody"
            visible: root.model.hasCard
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 18

            Item {
                Layout.fillHeight: true
            }

            // Card face.
            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                implicitHeight: 240
                readonly property bool strokes: root.model.revealed && root.model.frontLength === 1
                Label {
                    objectName: "front"
                    visible: !parent.strokes
                    anchors.fill: parent
                    anchors.leftMargin: 22
                    anchors.rightMargin: 22
                    text: root.model.front
                    font.family: Style.cjk
                    font.pixelSize: root.model.frontLength <= 2 ? 120 : 72
                    color: Style.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // A long front shrinks and wraps inside its frame instead of running out of it.
                    wrapMode: Text.Wrap
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                }
                Loader {
                    objectName: "strokeLoader"
                    active: parent.strokes
                    anchors.centerIn: parent
                    width: 200
                    height: 240
                    // The animation of a one-character card, once its answer shows.
                    sourceComponent: StrokeOrderView {
                        objectName: "strokeOrderView"
                        character: root.model.front
                        side: 200
                    }
                }
            }

            // Answer.
            ColumnLayout {
                objectName: "answer"
                visible: root.model.revealed
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "answerAm"
                    Layout.fillWidth: true
                    Layout.leftMargin: 22
                    Layout.rightMargin: 22
                    text: root.model.am.length > 0 ? root.model.am : "—"
                    font.pixelSize: 22
                    font.bold: true
                    color: Style.seal
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "answerGloss"
                    visible: root.model.gloss.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: root.model.gloss
                    font.pixelSize: 15
                    color: Style.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                Label {
                    visible: root.model.isNew
                    Layout.alignment: Qt.AlignHCenter
                    text: "thẻ mới"
                    font.pixelSize: 11
                    color: Style.jade
                }
            }

            // Verdict, only after a pick.
            Label {
                objectName: "verdict"
                visible: root.model.revealed && root.model.picked !== undefined && root.model.picked !== null
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 6
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                text: root.model.pickedCorrect ? "✓ Đúng" : "✗ Bạn chọn “" + root.model.picked + "” — đúng là “" + root.model.am + "”"
                font.pixelSize: root.model.pickedCorrect ? 15 : 13
                font.bold: root.model.pickedCorrect
                color: root.model.pickedCorrect ? Style.jade : Style.seal
            }

            Label {
                objectName: "gradeNotSaved"
                visible: root.model.revealed && root.model.gradeNotSaved
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: "Không lưu được kết quả ôn thẻ này — hãy chấm lại."
                font.pixelSize: 13
                color: Style.seal
            }

            // Rating bar.
            RowLayout {
                objectName: "ratingBar"
                visible: root.model.revealed
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                spacing: 8
                Repeater {
                    model: [{
                            "label": "Lại",
                            "hint": "1",
                            "tone": Style.seal,
                            "rating": 1
                        }, {
                            "label": "Khó",
                            "hint": "2",
                            "tone": Style.gold,
                            "rating": 2
                        }, {
                            "label": "Được",
                            "hint": "3",
                            "tone": Style.jade,
                            "rating": 3
                        }, {
                            "label": "Dễ",
                            "hint": "4",
                            "tone": Style.muted,
                            "rating": 4
                        }]
                    delegate: PlainButton {
                        required property var modelData
                        objectName: "rate" + modelData.rating
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: rateColumn.implicitHeight + 20
                        text: modelData.label
                        radius: 10
                        fillColor: modelData.tone
                        onClicked: root.model.grade(modelData.rating)
                        ColumnLayout {
                            id: rateColumn
                            anchors.centerIn: parent
                            spacing: 3
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.label
                                font.pixelSize: 14
                                color: Style.paper
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.hint
                                font.pixelSize: 10
                                color: Style.paper
                                opacity: 0.75
                            }
                        }
                    }
                }
            }

            // Choices.
            ColumnLayout {
                objectName: "choices"
                visible: !root.model.revealed && root.model.choices.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                spacing: 8
                Repeater {
                    model: root.model.choices
                    delegate: PlainButton {
                        required property string modelData
                        required property int index
                        objectName: "choice" + (index + 1)
                        Layout.fillWidth: true
                        implicitHeight: choiceRow.implicitHeight + 22
                        text: modelData
                        radius: 10
                        fillColor: Style.card
                        onClicked: root.model.pick(modelData)
                        RowLayout {
                            id: choiceRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 10
                            Label {
                                Layout.preferredWidth: 16
                                text: String(index + 1)
                                font.pixelSize: 11
                                color: Style.muted
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                font.pixelSize: 16
                                font.bold: true
                                color: Style.ink
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                PlainButton {
                    id: unsure
                    objectName: "unsure"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    text: "Không chắc — hiện đáp án  (Space)"
                    onClicked: root.model.reveal()
                    contentItem: Label {
                        text: unsure.text
                        font.pixelSize: 12
                        color: Style.muted
                    }
                }
            }

            // Plain reveal button.
            PlainButton {
                id: flip
                objectName: "flip"
                visible: !root.model.revealed && root.model.choices.length === 0
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                implicitHeight: flipLabel.implicitHeight + 24
                text: "Hiện đáp án  (Space)"
                radius: 10
                fillColor: Style.seal
                onClicked: root.model.reveal()
                Label {
                    id: flipLabel
                    anchors.centerIn: parent
                    text: flip.text
                    font.pixelSize: 15
                    color: Style.paper
                }
            }
        }

        // Finished screen.
        ColumnLayout {
            objectName: "finished"
            visible: !root.model.hasCard
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 22
            spacing: 14
            Item {
                Layout.fillHeight: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "學而時習之"
                font.family: Style.cjk
                font.pixelSize: 40
                color: Style.ink
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Xong hôm nay!"
                font.pixelSize: 20
                font.bold: true
                color: Style.seal
            }
            Label {
                objectName: "finishedMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.model.doneThisSession < 1 ? "Chưa có thẻ đến hạn. Quay lại sau nhé." : "Đã ôn " + root.model.doneThisSession + " thẻ. Chuỗi " + root.model.summary.streak + " ngày 🔥"
                font.pixelSize: 14
                color: Style.muted
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
