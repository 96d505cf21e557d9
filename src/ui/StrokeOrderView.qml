import QtQuick
import Vesko.Ui

// The stroke-order animation of one character: a transparent web view showing the stroke
// page, side wide and side + 40 high (the grid and its caption). The page is loaded once per
// character; the same character again keeps the running page. The web view is the window's
// own, lent to the view on screen (StrokeWebViews).
Item {
    id: root

    required property string character
    property real side: 200
    // False: an empty box of the same size, for the off-screen copies that only measure.
    property bool live: true

    // The web view, once it has one (for tests and tools).
    readonly property Item webView: slot.webView

    // The size is taken once, when the view is made.
    property real fixedSide: 200
    Component.onCompleted: {
        fixedSide = side;
        slot.wanted = live;
    }

    implicitWidth: fixedSide
    implicitHeight: fixedSide + 40

    StrokeOrderCoordinator {
        id: coordinator
    }

    // The view the page was last loaded into: a view that arrives shows another page.
    property Item loadedInto: null

    function loadIfNeeded() {
        if (!slot.webView || (slot.webView === loadedInto && !coordinator.needsLoad(root.character)))
            return;
        const page = coordinator.load(root.character, root.fixedSide);
        loadedInto = slot.webView;
        slot.webView.showPage(page.html, page.baseUrl);
    }

    onCharacterChanged: loadIfNeeded()

    StrokeWebSlot {
        id: slot
        anchors.fill: parent
        wanted: false
        onWebViewChanged: root.loadIfNeeded()
    }
}
