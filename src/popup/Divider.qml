import QtQuick
import Vesko.Ui

Rectangle {
    implicitHeight: 1
    height: 1
    color: Style.line
}
