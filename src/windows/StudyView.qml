// The study window's page: counts, then the current card with its controls, or the finished
// screen. Reads the model's properties and calls reveal, pick and grade; decides nothing.
import QtQuick
import Vesko.Windows
import Vesko.Ui
import QtQuick.Layouts

Rectangle {
    id: root
    required property var model
    objectName: "studyView"
    width: 460
    height: 620
    color: WindowStyle.paper

    component Label: Text {
        textFormat: Text.PlainText
        font.family: WindowStyle.serif
    }

    component PlainButton: Rectangle {
        id: button
        signal clicked
        property alias hovered: area.containsMouse
        radius: 10
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    component Stat: ColumnLayout {
        property string label
        property string value
        spacing: 2
        Label {
            text: parent.label
            font.pixelSize: 11
            color: WindowStyle.muted
        }
        Label {
            text: parent.value
            font.pixelSize: 16
            font.bold: true
            color: WindowStyle.ink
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
            color: WindowStyle.line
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
                    font.family: WindowStyle.cjk
                    font.pixelSize: root.model.frontLength <= 2 ? 120 : 72
                    color: WindowStyle.ink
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
                    color: WindowStyle.seal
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
                    color: WindowStyle.ink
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
                    color: WindowStyle.jade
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
                color: root.model.pickedCorrect ? WindowStyle.jade : WindowStyle.seal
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
                color: WindowStyle.seal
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
                            "tone": WindowStyle.seal,
                            "rating": 1
                        }, {
                            "label": "Khó",
                            "hint": "2",
                            "tone": WindowStyle.gold,
                            "rating": 2
                        }, {
                            "label": "Được",
                            "hint": "3",
                            "tone": WindowStyle.jade,
                            "rating": 3
                        }, {
                            "label": "Dễ",
                            "hint": "4",
                            "tone": WindowStyle.muted,
                            "rating": 4
                        }]
                    delegate: PlainButton {
                        required property var modelData
                        objectName: "rate" + modelData.rating
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: rateColumn.implicitHeight + 20
                        color: modelData.tone
                        onClicked: root.model.grade(modelData.rating)
                        ColumnLayout {
                            id: rateColumn
                            anchors.centerIn: parent
                            spacing: 3
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.label
                                font.pixelSize: 14
                                color: WindowStyle.paper
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.hint
                                font.pixelSize: 10
                                color: WindowStyle.paper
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
                        color: WindowStyle.card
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
                                color: WindowStyle.muted
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                font.pixelSize: 16
                                font.bold: true
                                color: WindowStyle.ink
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                Label {
                    objectName: "unsure"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    text: "Không chắc — hiện đáp án  (Space)"
                    font.pixelSize: 12
                    color: WindowStyle.muted
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.reveal()
                    }
                }
            }

            // Plain reveal button.
            PlainButton {
                objectName: "flip"
                visible: !root.model.revealed && root.model.choices.length === 0
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                implicitHeight: flipLabel.implicitHeight + 24
                color: WindowStyle.seal
                onClicked: root.model.reveal()
                Label {
                    id: flipLabel
                    anchors.centerIn: parent
                    text: "Hiện đáp án  (Space)"
                    font.pixelSize: 15
                    color: WindowStyle.paper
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
                font.family: WindowStyle.cjk
                font.pixelSize: 40
                color: WindowStyle.ink
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Xong hôm nay!"
                font.pixelSize: 20
                font.bold: true
                color: WindowStyle.seal
            }
            Label {
                objectName: "finishedMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.model.doneThisSession < 1 ? "Chưa có thẻ đến hạn. Quay lại sau nhé." : "Đã ôn " + root.model.doneThisSession + " thẻ. Chuỗi " + root.model.summary.streak + " ngày 🔥"
                font.pixelSize: 14
                color: WindowStyle.muted
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
