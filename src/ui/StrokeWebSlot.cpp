/*
 * Keeps a borrowed web view in step with a QML item. A change of `wanted`, a change of window and
 * the end of component creation all lead to follow(), which first gives back a view that no longer
 * fits and then borrows one if needed. The pool can also withdraw the view through viewTaken(),
 * which leaves the slot empty.
 */
#include "ui/StrokeWebSlot.h"

#include "ui/StrokeWebViews.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace vesko {

StrokeWebSlot::StrokeWebSlot(QQuickItem* parent) : QQuickItem(parent) {}

StrokeWebSlot::~StrokeWebSlot() {
    if (m_view && m_pool) m_pool->giveBack(*this);
}

void StrokeWebSlot::setWanted(bool wanted) {
    if (wanted == m_wanted) return;
    m_wanted = wanted;
    emit wantedChanged();
    follow();
}

void StrokeWebSlot::componentComplete() {
    QQuickItem::componentComplete();
    follow();
}

void StrokeWebSlot::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) follow();
}

void StrokeWebSlot::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_view) m_view->setSize(newGeometry.size());
}

void StrokeWebSlot::follow() {
    // Until completion `wanted` may still hold its default of true, and a slot declared with false
    // would borrow a view.
    if (!isComponentComplete()) return;
    QQuickWindow* w = window();
    if (m_view && (!m_wanted || w != m_lender)) release();
    if (m_view || !m_wanted || !w) return;
    StrokeWebViews* views = StrokeWebViews::of(qmlEngine(this));
    if (!views) return;
    QQuickItem* view = views->lend(*this, *w);
    if (!view) return;
    m_view = view;
    m_lender = w;
    m_pool = views;
    view->setPosition(QPointF(0, 0));
    view->setSize(size());
    emit webViewChanged();
}

void StrokeWebSlot::release() {
    if (!m_view) return;
    m_view = nullptr;
    m_lender = nullptr;
    if (m_pool) m_pool->giveBack(*this);
    emit webViewChanged();
}

// Does not call giveBack(): the pool has already cleared the holder and is lending the view
// elsewhere.
void StrokeWebSlot::viewTaken() {
    if (!m_view) return;
    m_view = nullptr;
    m_lender = nullptr;
    emit webViewChanged();
}

} // namespace vesko
