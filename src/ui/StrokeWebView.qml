import QtQuick
import QtWebEngine

// The web view a stroke-order view shows its page in. Views are kept and lent again
// (StrokeWebViews), so until the page it was last given has loaded, a view shows nothing: the
// page it showed before must not show through.
WebEngineView {
    id: web

    property bool pagePending: false

    backgroundColor: "transparent"
    settings.localContentCanAccessRemoteUrls: true
    settings.showScrollBars: false
    opacity: pagePending ? 0 : 1
    // The page is a picture, not a document: no context menu.
    onContextMenuRequested: request => request.accepted = true
    // A load that was cut short by the next one does not end the wait.
    onLoadingChanged: info => {
        if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus)
            pagePending = false;
    }

    function showPage(html, baseUrl) {
        pagePending = true;
        loadHtml(html, baseUrl);
    }
}
