#include "ui/StrokeWebViews.h"

#include "platform/ResourceDir.h"
#include "ui/StrokeWebSlot.h"
#include "ui/UiEngine.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace vesko {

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

void StrokeWebViews::prepare(QQuickWindow& window) {
    Entry* entry = entryFor(window);
    if (!entry) return;
    // A page of the stroke pages' own folder that loads their script: the page process starts
    // and the script is read once, while nobody waits.
    const QString script = resourcePath(QStringLiteral("hanzi-writer.min.js"));
    const QUrl base =
        script.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(script).absolutePath() + u'/');
    QMetaObject::invokeMethod(
        entry->view, "showPage",
        Q_ARG(QVariant, QStringLiteral("<!DOCTYPE html><meta charset=\"utf-8\">"
                                       "<script src=\"hanzi-writer.min.js\"></script>")),
        Q_ARG(QVariant, base));
}

} // namespace vesko
