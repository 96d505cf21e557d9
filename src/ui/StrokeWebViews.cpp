#include "ui/StrokeWebViews.h"

#include "platform/ResourceDir.h"
#include "ui/StrokeWebSlot.h"
#include "ui/UiEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace vesko {

namespace {

// Loaded into a window's view before its first stroke page: the stroke pages' script, read
// once, drawing and animating as they do, with one stroke of its own (nothing is fetched).
constexpr const char* warmUpPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: transparent; }
#grid { position: relative; width: 200px; height: 200px; background: #fbf6e9;
        border: 1.5px solid #c9573f; border-radius: 6px; box-shadow: 0 1px 6px rgba(0,0,0,.12); }
</style></head><body>
<div id="grid"><div id="target"></div></div>
<script src="hanzi-writer.min.js"></script>
<script>
// One made-up stroke, drawn and animated as a stroke page draws a character.
var writer = HanziWriter.create('target', 'x', {
  width: 200, height: 200, padding: 14, showOutline: true, strokeColor: '#211c15',
  outlineColor: '#d8cbab', strokeAnimationSpeed: 4, delayBetweenStrokes: 0,
  charDataLoader: function (c, onLoad) {
    onLoad({ strokes: ['M 120 380 Q 500 360 900 380 L 900 460 Q 500 440 120 460 Z'],
             medians: [[[120, 420], [900, 420]]] });
  }
});
writer.loopCharacterAnimation();
</script>
</body></html>
)HTML";

} // namespace

StrokeWebViews::StrokeWebViews(QQmlEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine) {}

StrokeWebViews::~StrokeWebViews() {
    for (auto& [window, entry] : m_views)
        delete entry.view;
}

StrokeWebViews* StrokeWebViews::of(QQmlEngine* engine) {
    auto* ui = qobject_cast<UiEngine*>(engine);
    return ui ? &ui->strokeWebViews() : nullptr;
}

StrokeWebViews::Entry* StrokeWebViews::entryFor(QQuickWindow& window) {
    auto found = m_views.find(&window);
    if (found != m_views.end() && found->second.view) return &found->second;

    if (!m_component)
        m_component = new QQmlComponent(
            &m_engine,
            UiEngine::moduleFile(QStringLiteral("Ui"), QStringLiteral("StrokeWebView.qml")), this);
    if (!m_component->isReady()) {
        qWarning("StrokeWebViews: the web view does not load: %s",
                 qPrintable(m_component->errorString()));
        return nullptr;
    }
    auto* view = qobject_cast<QQuickItem*>(m_component->create());
    if (!view) return nullptr;
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(this);

    if (found == m_views.end()) {
        QQuickWindow* key = &window;
        // The view goes with its window; a later window at the same address starts afresh.
        connect(&window, &QObject::destroyed, this, [this, key] {
            auto gone = m_views.find(key);
            if (gone == m_views.end()) return;
            delete gone->second.view;
            m_views.erase(gone);
        });
        found = m_views.emplace(&window, Entry{}).first;
    }
    found->second.view = view;
    found->second.holder = nullptr;
    park(window, found->second);
    return &found->second;
}

void StrokeWebViews::park(QQuickWindow& window, Entry& entry) {
    entry.holder = nullptr;
    entry.view->setVisible(false);
    // A window being destroyed has no content item any more: the view then waits outside it.
    entry.view->setParentItem(window.contentItem());
}

QQuickItem* StrokeWebViews::lend(StrokeWebSlot& slot, QQuickWindow& window) {
    Entry* entry = entryFor(window);
    if (!entry) return nullptr;
    if (entry->holder && entry->holder != &slot) {
        QPointer<StrokeWebSlot> previous = entry->holder;
        entry->holder = nullptr;
        previous->viewTaken();
    }
    entry->holder = &slot;
    entry->view->setParentItem(&slot);
    entry->view->setVisible(true);
    return entry->view;
}

void StrokeWebViews::giveBack(StrokeWebSlot& slot) {
    for (auto& [window, entry] : m_views) {
        if (entry.holder != &slot) continue;
        if (entry.view) park(*window, entry);
        return;
    }
}

void StrokeWebViews::showParked(QQuickWindow& window, bool shown, const QRectF& area) {
    auto found = m_views.find(&window);
    if (found == m_views.end() || !found->second.view || found->second.holder) return;
    QQuickItem* view = found->second.view;
    if (shown) {
        view->setPosition(area.topLeft());
        view->setSize(area.size());
        view->setZ(1);
    } else {
        view->setZ(0);
    }
    view->setVisible(shown);
}

void StrokeWebViews::prepare(QQuickWindow& window, std::function<void()> loaded) {
    Entry* entry = entryFor(window);
    if (!entry) return;
    // A page of the stroke pages' own folder: the page process starts and the script is read,
    // while nobody waits.
    const QString script = resourcePath(QStringLiteral("hanzi-writer.min.js"));
    const QUrl base =
        script.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(script).absolutePath() + u'/');
    QMetaObject::invokeMethod(entry->view, "showPage",
                              Q_ARG(QVariant, QString::fromUtf8(warmUpPage)),
                              Q_ARG(QVariant, base));
    if (!loaded) return;

    // The view says so in a property of its page's; it is read now and then, as nothing waits.
    auto* poll = new QTimer(this);
    poll->setInterval(25);
    QElapsedTimer since;
    since.start();
    QPointer<QQuickItem> view = entry->view;
    connect(poll, &QTimer::timeout, this, [poll, view, since, loaded = std::move(loaded)] {
        if (view && view->property("pagePending").toBool() && since.elapsed() < 5000) return;
        poll->deleteLater();
        poll->stop();
        loaded();
    });
    poll->start();
}

} // namespace vesko
