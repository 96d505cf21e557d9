import QtQuick
import Vesko.Ui

// The 1-pixel line-coloured stroke along the card's rounded outline, drawn above everything.
Rectangle {
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: Style.line
}
