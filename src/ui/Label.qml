import QtQuick
import Vesko.Ui

// Plain text in the serif typeface; each use sets its size and colour.
Text {
    textFormat: Text.PlainText
    font.family: Style.serif
}
