#include "popup/PopupController.h"

#include "platform/Activation.h"
#include "platform/Clipboard.h"
#include "platform/Compositing.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupQml.h"
#include "popup/ReversePopupModel.h"
#include "ui/UiEngine.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace vesko {

namespace {

// Half-open, as screen frames are: a point on the right or bottom edge belongs to the next one.
bool frameContains(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
           p.y() < r.top() + r.height();
}

QQuickItem* createCard(QQmlComponent& component, QObject* model) {
    if (!component.isReady()) {
        qWarning("PopupController: the card does not load: %s",
                 qPrintable(component.errorString()));
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model)}});
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning("PopupController: cannot build the card: %s", qPrintable(component.errorString()));
        delete object;
    }
    return item;
}

// Positioners lay their children out when the window polishes them; a card that has no window
// is polished here, children before parents, until its natural size settles.
void layOutOffScreen(QQuickItem* root) {
    std::vector<QQuickItem*> order;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems())
            collect(child);
        order.push_back(item);
    };
    QSizeF last(-1, -1);
    for (int pass = 0; pass < 8; ++pass) {
        order.clear();
        collect(root);
        for (QQuickItem* item : order)
            item->ensurePolished();
        const QSizeF now(root->implicitWidth(), root->implicitHeight());
        if (now == last) break;
        last = now;
    }
}

} // namespace

PopupController::PopupController(UiEngine& engine, Clipboard& clipboard, QObject* parent)
    : QObject(parent), m_engine(engine), m_clipboard(clipboard) {
    registerPopupQmlTypes();
}

PopupController::~PopupController() {
    if (m_panel) {
        m_panel->hide();
        delete m_panel;
    }
}

QQmlComponent& PopupController::popupComponent() {
    if (!m_popupComponent)
        m_popupComponent = new QQmlComponent(
            &m_engine,
            UiEngine::moduleFile(QStringLiteral("Popup"), QStringLiteral("PopupView.qml")), this);
    return *m_popupComponent;
}

QQmlComponent& PopupController::reverseComponent() {
    if (!m_reverseComponent)
        m_reverseComponent = new QQmlComponent(
            &m_engine,
            UiEngine::moduleFile(QStringLiteral("Popup"), QStringLiteral("ReversePopupView.qml")),
            this);
    return *m_reverseComponent;
}

void PopupController::show(const PhraseLookup& result, SaveReading onSaveReading,
                           PopupModel::TranslateHandler onAITranslate,
                           std::function<void()> onAddToStudy) {
    PopupModel::Handlers display;
    display.onSaveReading = std::move(onSaveReading);
    const QString am = QString::fromStdString(result.amString());
    display.onCopyAm = [this, am] {
        copyText(am);
        close();
    };
    display.onClose = [this] { close(); };
    display.onAITranslate = std::move(onAITranslate);
    display.onAddToStudy = std::move(onAddToStudy);
    display.activate = [this] {
        if (m_panel) activateWindow(*m_panel);
    };
    auto* model =
        new PopupModel(m_engine.localization(), result, std::move(display), true, std::nullopt);

    // The copies measure the card in its first view and, for several characters, with the
    // first character's stroke panel open, so that the panel also fits that view.
    std::vector<QObject*> copies;
    copies.push_back(new PopupModel(m_engine.localization(), result, {}, false, std::nullopt));
    if (result.chars.size() >= 2)
        copies.push_back(new PopupModel(m_engine.localization(), result, {}, false, 0));

    present(popupComponent(), model, copies);
}

void PopupController::showReverse(const ReverseLookup& result) {
    ReversePopupModel::Handlers display;
    display.onCopyChar = [this](const QString& character) { copyText(character); };
    display.onClose = [this] { close(); };
    auto* model = new ReversePopupModel(m_engine.localization(), result, std::move(display), true);
    std::vector<QObject*> copies{new ReversePopupModel(m_engine.localization(), result, {}, false)};
    present(reverseComponent(), model, copies);
}

QSizeF PopupController::measure(QQmlComponent& component, const std::vector<QObject*>& models,
                                std::optional<QRectF> mainVisibleFrame) {
    std::vector<std::unique_ptr<QQuickItem>> copies;
    qreal width = 0;
    for (QObject* model : models) {
        std::unique_ptr<QQuickItem> copy(createCard(component, model));
        if (!copy) continue;
        layOutOffScreen(copy.get());
        width = std::max(width, copy->implicitWidth());
        copies.push_back(std::move(copy));
    }
    // The heights are read at the width the panel will have, so that the texts wrap there as
    // they will on screen.
    const qreal panelWidth = clampedSize({width, 0}, mainVisibleFrame).width();
    qreal height = 0;
    m_lastMeasured.clear();
    for (const auto& copy : copies) {
        copy->setWidth(panelWidth);
        layOutOffScreen(copy.get());
        height = std::max(height, copy->implicitHeight());
        m_lastMeasured.emplace_back(copy->implicitWidth(), copy->implicitHeight());
    }
    return {width, height};
}

void PopupController::present(QQmlComponent& component, QObject* model,
                              const std::vector<QObject*>& copies) {
    close();

    QScreen* main = QGuiApplication::primaryScreen();
    const std::optional<QRectF> mainVisible =
        main ? std::optional<QRectF>(main->availableGeometry()) : std::nullopt;
    const QSizeF natural = measure(component, copies, mainVisible);
    for (QObject* copy : copies)
        delete copy;
    const QSizeF clamped = clampedSize(natural, mainVisible);
    const QSize size(static_cast<int>(std::ceil(clamped.width())),
                     static_cast<int>(std::ceil(clamped.height())));

    auto* panel = new KeyablePanel;
    QQuickItem* card = createCard(component, model);
    if (!card) {
        delete model;
        delete panel;
        return;
    }
    // Children go in this order, so the card is destroyed before the model it binds to.
    card->setParent(panel);
    model->setParent(panel);
    card->setParentItem(panel->contentItem());
    card->setSize(QSizeF(size));
    connect(panel, &QWindow::widthChanged, card, [card](int w) { card->setWidth(w); });
    connect(panel, &QWindow::heightChanged, card, [card](int h) { card->setHeight(h); });

    // Asked at every opening, so that each panel follows a compositor that started or stopped.
    const bool composited = desktopComposites();
    panel->setComposited(composited);
    card->setProperty("cornerRadius", composited ? 14 : 0);

    panel->resize(size);
    panel->onEsc = [this] { close(); };
    // Losing the keyboard focus (a click elsewhere) closes this panel, if it is still the open
    // one.
    auto wasActive = std::make_shared<bool>(false);
    connect(panel, &QWindow::activeChanged, this, [this, panel, wasActive] {
        if (panel->isActive())
            *wasActive = true;
        else if (*wasActive && panel == m_panel)
            close();
    });

    std::vector<ScreenArea> screens;
    std::optional<std::size_t> mainIndex;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (qsizetype i = 0; i < all.size(); ++i) {
        screens.push_back({all[i]->geometry(), all[i]->availableGeometry()});
        if (all[i] == main) mainIndex = static_cast<std::size_t>(i);
    }
    const QPointF pointer = pointerPosition ? pointerPosition() : QPointF(QCursor::pos());
    const QPointF origin = positionAtMouse(pointer, QSizeF(size), screens, mainIndex);
    panel->setPosition(QPoint(static_cast<int>(std::lround(origin.x())),
                              static_cast<int>(std::lround(origin.y()))));

    m_panel = panel;
    m_card = card;
    panel->show();
    activateWindow(*panel);
    emit panelShown();
}

void PopupController::close() {
    if (!m_panel) return;
    KeyablePanel* panel = m_panel;
    m_panel = nullptr;
    m_card = nullptr;
    panel->hide();
    // Deleted later: the close may come from inside one of the card's own handlers.
    panel->deleteLater();
    emit panelClosed();
}

void PopupController::copyText(const QString& text) {
    ClipboardSnapshot plain;
    plain.entries.push_back({QStringLiteral("text/plain"), text.toUtf8()});
    m_clipboard.restore(plain);
}

QSizeF PopupController::clampedSize(QSizeF natural, std::optional<QRectF> mainVisibleFrame) {
    qreal w = std::min(natural.width(), qreal(640));
    qreal h = std::min(natural.height(),
                       mainVisibleFrame ? 0.72 * mainVisibleFrame->height() : qreal(648));
    // The lower bounds come last and win.
    w = std::max(w, qreal(360));
    h = std::max(h, qreal(200));
    return {w, h};
}

QPointF PopupController::positionAtMouse(QPointF p, QSizeF size,
                                         const std::vector<ScreenArea>& screens,
                                         std::optional<std::size_t> mainScreen) {
    const ScreenArea* screen = nullptr;
    for (const ScreenArea& s : screens) {
        if (frameContains(s.frame, p)) {
            screen = &s;
            break;
        }
    }
    if (!screen && mainScreen && *mainScreen < screens.size()) screen = &screens[*mainScreen];
    if (!screen) return p;

    const QRectF& vf = screen->visible;
    const qreal w = size.width();
    const qreal h = size.height();
    qreal x = p.x() + 12;
    qreal y = p.y() + 12; // y grows downwards: the top edge sits 12 below the pointer
    x = std::max(x, vf.left() + 8);
    x = std::min(x, vf.left() + vf.width() - w - 8);
    // First the bottom margin, then the top one, which wins when the panel is too tall.
    y = std::min(y, vf.top() + vf.height() - h - 8);
    y = std::max(y, vf.top() + 8);
    return {x, y};
}

} // namespace vesko
