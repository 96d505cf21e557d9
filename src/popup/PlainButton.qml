import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Vesko.Popup

// A button without chrome of its own: its content is the whole clickable area.
T.AbstractButton {
    id: control

    property string tip: ""

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: pressed ? 0.6 : 1

    Accessible.name: tip !== "" ? tip : text

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip
    ToolTip.delay: 700
}
