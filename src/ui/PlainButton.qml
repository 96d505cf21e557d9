import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Vesko.Ui

// A button without chrome of its own: what it shows is its content (its contentItem or its
// children) over an optional rounded fill and 1-pixel frame, and all of it is the clickable
// area. Tab gives it the keyboard focus (a click does not, so a field being edited keeps it);
// then Space, Return or Enter presses it. Its accessible name is its tip, else its text.
T.AbstractButton {
    id: control

    // Shown after a short hover; also the accessible name.
    property string tip: ""
    property color fillColor: "transparent"
    property color frameColor: "transparent"
    property real radius: 0

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: pressed ? 0.6 : 1

    Accessible.role: Accessible.Button
    Accessible.name: tip !== "" ? tip : text

    // Space is the control's own key; these two press it as well.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.radius
        color: control.fillColor
        border.width: control.frameColor.a > 0 ? 1 : 0
        border.color: control.frameColor
    }

    // Where the keyboard focus is, when it came from the keyboard.
    Rectangle {
        anchors.fill: parent
        z: 1
        visible: control.visualFocus
        radius: control.radius
        color: "transparent"
        border.width: 2
        border.color: Style.jade
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip
    ToolTip.delay: 700
}
