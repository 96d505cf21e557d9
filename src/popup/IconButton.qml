import QtQuick
import Vesko.Popup

// A 12-point symbol as a button.
PlainButton {
    id: control

    property url icon

    contentItem: Image {
        source: control.icon
        sourceSize.width: 14
        sourceSize.height: 14
        width: 14
        height: 14
        fillMode: Image.PreserveAspectFit
    }
}
