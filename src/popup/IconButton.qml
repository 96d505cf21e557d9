import QtQuick
import Vesko.Ui

// A 12-point symbol as a button.
PlainButton {
    id: control

    property url symbol

    contentItem: Image {
        source: control.symbol
        sourceSize.width: 14
        sourceSize.height: 14
        width: 14
        height: 14
        fillMode: Image.PreserveAspectFit
    }
}
