// The learning profile: one scrolling page drawn from the model's snapshot.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// Last, so that its Label is the one meant here.
import Vesko.Ui

Rectangle {
    id: root
    required property var model
    readonly property var goals: [10, 20, 30, 50]
    readonly property var goalLabels: ["Nhàn", "Đều", "Chăm", "Cật lực"]

    objectName: "profileView"
    width: 460
    height: 680
    color: Style.paper

    component SectionTitle: Label {
        Layout.fillWidth: true
        font.pixelSize: 11
        color: Style.muted
        elide: Text.ElideRight
    }

    component Chip: ColumnLayout {
        property string value
        property string label
        spacing: 2
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: parent.value
            font.pixelSize: 16
            font.bold: true
            color: Style.ink
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: parent.label
            font.pixelSize: 11
            color: Style.muted
        }
    }

    component StatCard: Rectangle {
        property string value
        property string label
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: statColumn.implicitHeight + 24
        radius: 10
        color: Style.card
        ColumnLayout {
            id: statColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 3
            Label {
                Layout.fillWidth: true
                text: parent.parent.value
                font.pixelSize: 20
                font.bold: true
                color: Style.ink
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: parent.parent.label
                font.pixelSize: 11
                color: Style.muted
                elide: Text.ElideRight
            }
        }
    }

    ScrollView {
        id: scroll
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            implicitWidth: scroll.availableWidth
            implicitHeight: page.implicitHeight + 44

            ColumnLayout {
                id: page
                width: parent.width - 44
                x: 22
                y: 22
                spacing: 18

                // Header.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 68
                        implicitHeight: 68
                        radius: 14
                        color: Style.seal
                        Label {
                            anchors.centerIn: parent
                            text: root.model.avatarGlyph
                            font.family: Style.cjk
                            font.pixelSize: 34
                            color: Style.paper
                        }
                    }
                    Label {
                        objectName: "displayName"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: parent.width
                        text: root.model.displayName
                        font.pixelSize: 17
                        font.bold: true
                        color: Style.ink
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 6
                        Label {
                            text: root.model.rankHan
                            font.family: Style.cjk
                            font.pixelSize: 16
                            color: Style.gold
                        }
                        Label {
                            text: root.model.rankLine
                            font.pixelSize: 13
                            color: Style.muted
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.leftMargin: 30
                        Layout.rightMargin: 30
                        spacing: 3
                        Rectangle {
                            id: xpTrack
                            Layout.fillWidth: true
                            implicitHeight: 9
                            radius: 5
                            color: Style.line
                            Rectangle {
                                objectName: "xpFill"
                                anchors.left: parent.left
                                height: parent.height
                                radius: 5
                                color: Style.gold
                                width: Math.min(xpTrack.width, Math.max(6, xpTrack.width * root.model.xpFraction))
                            }
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: root.model.xpLine
                            font.pixelSize: 11
                            color: Style.muted
                        }
                    }
                }

                // Chips.
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 20
                    Chip {
                        value: root.model.streakChip
                        label: "chuỗi"
                    }
                    Chip {
                        value: root.model.goalChip
                        label: "mục tiêu"
                    }
                    Chip {
                        value: root.model.freezeChip
                        label: "freeze"
                    }
                }

                // Actions.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    PlainButton {
                        objectName: "studyButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: studyLabel.implicitHeight + 22
                        text: "▸ Tiếp tục học"
                        radius: 10
                        fillColor: Style.seal
                        onClicked: root.model.study()
                        Label {
                            id: studyLabel
                            anchors.centerIn: parent
                            text: parent.text
                            font.pixelSize: 14
                            color: Style.paper
                        }
                    }
                    PlainButton {
                        objectName: "quizButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: quizLabel.implicitHeight + 22
                        text: "▸ Kiểm tra"
                        radius: 10
                        frameColor: Style.jade
                        onClicked: root.model.quiz()
                        Label {
                            id: quizLabel
                            anchors.centerIn: parent
                            text: parent.text
                            font.pixelSize: 14
                            color: Style.jade
                        }
                    }
                }

                // Daily goal.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SectionTitle {
                        text: "Mục tiêu hôm nay".toUpperCase()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: root.goals.length
                            delegate: PlainButton {
                                required property int index
                                readonly property int goal: root.goals[index]
                                readonly property bool selected: root.model.dailyGoal === goal
                                objectName: "goal" + goal
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: goalColumn.implicitHeight + 16
                                text: root.goalLabels[index] + " " + goal
                                radius: 9
                                fillColor: selected ? Style.jade : Style.card
                                onClicked: root.model.setGoal(goal)
                                ColumnLayout {
                                    id: goalColumn
                                    anchors.centerIn: parent
                                    spacing: 1
                                    Label {
                                        Layout.alignment: Qt.AlignHCenter
                                        text: root.goalLabels[index]
                                        font.pixelSize: 12
                                        color: selected ? Style.paper : Style.ink
                                    }
                                    Label {
                                        Layout.alignment: Qt.AlignHCenter
                                        text: String(goal)
                                        font.pixelSize: 13
                                        font.bold: true
                                        color: selected ? Style.paper : Style.ink
                                    }
                                }
                            }
                        }
                    }
                }

                // Statistics.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SectionTitle {
                        text: "Thống kê".toUpperCase()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        StatCard {
                            value: String(root.model.bestStreak)
                            label: "chuỗi dài nhất"
                        }
                        StatCard {
                            value: String(root.model.totalReviews)
                            label: "tổng lượt ôn"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        StatCard {
                            value: String(root.model.learned)
                            label: "chữ đã học"
                        }
                        StatCard {
                            objectName: "retention"
                            value: root.model.retentionText
                            label: "nhớ (retention)"
                        }
                    }
                }

                // Activity map.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SectionTitle {
                        text: "Lịch học · 90 ngày".toUpperCase()
                    }
                    ColumnLayout {
                        objectName: "heatmap"
                        Layout.fillWidth: true
                        spacing: 3
                        Repeater {
                            model: root.model.heatmapRows
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 3
                                Repeater {
                                    model: parent.modelData
                                    delegate: Rectangle {
                                        required property int modelData
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        implicitHeight: 14
                                        radius: 2
                                        color: modelData === 0 ? Style.line : modelData === 1 ? Qt.rgba(Style.jade.r, Style.jade.g, Style.jade.b, 0.35) : modelData === 2 ? Qt.rgba(Style.jade.r, Style.jade.g, Style.jade.b, 0.65) : Style.jade
                                    }
                                }
                            }
                        }
                    }
                }

                // Badges.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SectionTitle {
                        text: root.model.badgeTitle.toUpperCase()
                    }
                    ColumnLayout {
                        objectName: "badges"
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: root.model.badgeRows
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: 8
                                Repeater {
                                    model: parent.modelData
                                    delegate: Item {
                                        id: badge
                                        required property var modelData
                                        objectName: "badge" + (badge.modelData.code || "")
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        implicitHeight: badgeColumn.implicitHeight
                                        ColumnLayout {
                                            id: badgeColumn
                                            visible: !badge.modelData.empty
                                            anchors.left: parent.left
                                            anchors.right: parent.right
                                            spacing: 3
                                            Rectangle {
                                                Layout.alignment: Qt.AlignHCenter
                                                implicitWidth: 46
                                                implicitHeight: 46
                                                radius: 10
                                                color: badge.modelData.earned ? Style.seal : Style.card
                                                Label {
                                                    anchors.centerIn: parent
                                                    text: badge.modelData.earned ? badge.modelData.han : "🔒"
                                                    font.family: badge.modelData.earned ? Style.cjk : Qt.application.font.family
                                                    font.pixelSize: badge.modelData.earned ? 17 : 15
                                                    color: badge.modelData.earned ? Style.paper : Style.muted
                                                }
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                horizontalAlignment: Text.AlignHCenter
                                                text: badge.modelData.empty ? "" : badge.modelData.name
                                                font.pixelSize: 9
                                                fontSizeMode: Text.HorizontalFit
                                                minimumPixelSize: 6
                                                color: Style.muted
                                            }
                                        }
                                        HoverHandler {
                                            id: badgeHover
                                        }
                                        ToolTip {
                                            id: tip
                                            objectName: "badgeTip"
                                            visible: !badge.modelData.empty && badgeHover.hovered
                                            delay: 500
                                            text: badge.modelData.empty ? "" : badge.modelData.detail
                                            contentItem: Label {
                                                text: tip.text
                                                font.pixelSize: 12
                                                color: Style.ink
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
