import QtQuick
import Vesko.Popup

Rectangle {
    implicitHeight: 1
    height: 1
    color: CardStyle.line
}
