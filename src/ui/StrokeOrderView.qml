import QtQuick
import QtWebEngine
import Vesko.Ui

// The stroke-order animation of one character: a transparent web view showing the stroke
// page, side wide and side + 40 high (the grid and its caption). The page is loaded once per
// character; the same character again keeps the running page.
Item {
    id: root

    required property string character
    property real side: 200
    // False: an empty box of the same size, for the off-screen copies that only measure.
    property bool live: true

    // The web view, once it exists (for tests and tools).
    readonly property Item webView: loader.item

    // The size is taken once, when the view is made.
    property real fixedSide: 200
    Component.onCompleted: {
        fixedSide = side;
        loader.active = live;
    }

    implicitWidth: fixedSide
    implicitHeight: fixedSide + 40

    StrokeOrderCoordinator {
        id: coordinator
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: WebEngineView {
            id: web
            backgroundColor: "transparent"
            settings.localContentCanAccessRemoteUrls: true
            settings.showScrollBars: false
            // The page is a picture, not a document: no context menu.
            onContextMenuRequested: request => request.accepted = true

            function loadIfNeeded() {
                if (!coordinator.needsLoad(root.character))
                    return;
                const page = coordinator.load(root.character, root.fixedSide);
                loadHtml(page.html, page.baseUrl);
            }

            Component.onCompleted: loadIfNeeded()

            Connections {
                target: root
                function onCharacterChanged() {
                    web.loadIfNeeded();
                }
            }
        }
    }
}
