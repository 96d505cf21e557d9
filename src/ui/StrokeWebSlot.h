#pragma once
// The place of a stroke-order view where its window's web view (StrokeWebViews) is shown: once
// the slot is in a window, it borrows the view and lays it over itself; when it leaves the
// window or is destroyed, it gives the view back.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vesko {

class StrokeWebViews;

class StrokeWebSlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // False: the slot stays empty (the copies of a card that only measure).
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY wantedChanged)
    // The borrowed web view (a StrokeWebView), or null.
    Q_PROPERTY(QQuickItem* webView READ webView NOTIFY webViewChanged)

public:
    explicit StrokeWebSlot(QQuickItem* parent = nullptr);
    ~StrokeWebSlot() override;

    bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    QQuickItem* webView() const { return m_view; }

    // Called by the pool when another slot of the window took the view.
    void viewTaken();

signals:
    void wantedChanged();
    // A new view arrived (it still shows whatever it showed last) or the view went.
    void webViewChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Borrows or gives back the view as the slot's window and `wanted` say.
    void follow();
    void release();

    bool m_wanted = true;
    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_lender;
    QPointer<StrokeWebViews> m_pool;
};

} // namespace vesko
