// The lessons window: a header, then a spinner, the empty state or the lessons grouped by tier.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// Last, so that its Label is the one meant here.
import Vesko.Ui

Rectangle {
    id: root
    required property var model

    objectName: "lessonsView"
    width: 460
    height: 620
    color: Style.paper

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 18
            Layout.bottomMargin: 12
            spacing: 3
            Label {
                text: "Lộ trình học"
                font.pixelSize: 20
                font.bold: true
                color: Style.seal
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Bộ chữ biên tập sẵn. Thêm vào để ôn theo lịch FSRS cùng bộ tần suất."
                font.pixelSize: 12
                color: Style.muted
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.line
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "spinner"
                visible: root.model.loading
                running: visible
                anchors.centerIn: parent
                width: 32
                height: 32
            }

            ColumnLayout {
                objectName: "empty"
                visible: !root.model.loading && root.model.lessonCount === 0
                anchors.fill: parent
                spacing: 8
                Item {
                    Layout.fillHeight: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "學"
                    font.family: Style.cjk
                    font.pixelSize: 40
                    color: Style.ink
                }
                Label {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model.emptyTitle
                    font.pixelSize: 16
                    font.bold: true
                    color: Style.seal
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.leftMargin: 22
                    Layout.rightMargin: 22
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Lộ trình đang được biên tập. Quay lại sau nhé."
                    font.pixelSize: 13
                    color: Style.muted
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ListView {
                id: list
                objectName: "lessonList"
                visible: !root.model.loading && root.model.lessonCount > 0
                anchors.fill: parent
                clip: true
                model: root.model.rows
                bottomMargin: 20
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                }

                delegate: ColumnLayout {
                    id: entry
                    required property int index
                    required property string header
                    required property string glyph
                    required property string title
                    required property string countLine
                    required property string preview
                    required property string buttonLabel
                    required property bool hasItems
                    required property bool done
                    x: 22
                    width: list.width - 44
                    spacing: 0

                    Label {
                        objectName: "tierHeader"
                        visible: entry.header.length > 0
                        Layout.fillWidth: true
                        Layout.topMargin: entry.index === 0 ? 14 : 20
                        Layout.bottomMargin: 2
                        text: entry.header.toUpperCase()
                        font.pixelSize: 11
                        color: Style.muted
                    }

                    // Lesson card.
                    Rectangle {
                        objectName: "lessonCard"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        implicitHeight: cardColumn.implicitHeight + 28
                        radius: 12
                        color: Style.card
                        border.width: 1
                        border.color: Style.line

                        ColumnLayout {
                            id: cardColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 14
                            spacing: 10

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 46
                                    implicitHeight: 46
                                    radius: 10
                                    color: Style.paper
                                    border.width: 1
                                    border.color: Style.line
                                    Label {
                                        anchors.centerIn: parent
                                        text: entry.glyph
                                        font.family: Style.cjk
                                        font.pixelSize: 24
                                        color: Style.seal
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 3
                                    Label {
                                        objectName: "lessonTitle"
                                        Layout.fillWidth: true
                                        text: entry.title
                                        font.pixelSize: 15
                                        font.bold: true
                                        color: Style.ink
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        objectName: "countLine"
                                        Layout.fillWidth: true
                                        text: entry.countLine
                                        font.pixelSize: 11
                                        color: Style.muted
                                        elide: Text.ElideRight
                                    }
                                }
                            }

                            Label {
                                objectName: "preview"
                                visible: entry.hasItems
                                Layout.fillWidth: true
                                text: entry.preview
                                font.family: Style.cjk
                                font.pixelSize: 20
                                color: Style.ink
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }

                            // Action row.
                            Label {
                                objectName: "doneMark"
                                visible: entry.done
                                text: "✓ Đã thêm hết"
                                font.pixelSize: 12
                                color: Style.jade
                            }
                            PlainButton {
                                objectName: "addButton"
                                visible: !entry.done
                                implicitWidth: addLabel.implicitWidth + 32
                                implicitHeight: addLabel.implicitHeight + 16
                                text: entry.buttonLabel
                                radius: 9
                                fillColor: Style.seal
                                onClicked: root.model.add(entry.index)
                                Label {
                                    id: addLabel
                                    anchors.centerIn: parent
                                    text: parent.text
                                    font.pixelSize: 13
                                    color: Style.paper
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
