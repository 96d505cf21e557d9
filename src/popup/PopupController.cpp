#include "popup/PopupController.h"

#include "platform/Activation.h"
#include "platform/Clipboard.h"
#include "platform/Compositing.h"
#include "platform/FreedHeap.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupQml.h"
#include "popup/ReversePopupModel.h"
#include "ui/StrokeWebViews.h"
#include "ui/UiEngine.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlIncubationController>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace vesko {

namespace {

// How long prepare() keeps drawing the hidden window.
constexpr int warmUpMs = 400;
// How long after a close the heap the panel freed is given back: once the dropped card has
// been deleted and the window's last frame is over.
constexpr int releaseHeapAfterMs = 1000;

// Half-open, as screen frames are: a point on the right or bottom edge belongs to the next one.
bool frameContains(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
           p.y() < r.top() + r.height();
}

QQuickItem* createCard(QQmlComponent& component, QObject* model, QVariantMap properties = {}) {
    if (!component.isReady()) {
        qWarning("PopupController: the card does not load: %s",
                 qPrintable(component.errorString()));
        return nullptr;
    }
    properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
    QObject* object = component.createWithInitialProperties(properties);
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

// Tells when its incubation is over, whether the object was made or not.
class CardIncubator final : public QQmlIncubator {
public:
    explicit CardIncubator(std::function<void()> settled)
        : QQmlIncubator(Asynchronous), m_settled(std::move(settled)) {}

    // The made card, now the caller's; null when it could not be made.
    std::unique_ptr<QQuickItem> take() {
        if (!isReady()) {
            qWarning("PopupController: cannot build the card: %s",
                     qPrintable(errors().isEmpty() ? QString() : errors().first().toString()));
            return nullptr;
        }
        QObject* object = this->object();
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) delete object;
        clear();
        return std::unique_ptr<QQuickItem>(item);
    }

protected:
    void statusChanged(Status status) override {
        if (status == Ready || status == Error) m_settled();
    }

private:
    std::function<void()> m_settled;
};

// A step of a card made over several turns is about this long.
constexpr int incubationStepMs = 3;

} // namespace

// Runs the engine's incubations one short step per turn of the event loop. The controller Qt
// gives a window steps only while that window draws, and the panel's card is made while no
// window may be drawing.
class TurnIncubation final : public QObject, public QQmlIncubationController {
protected:
    void incubatingObjectCountChanged(int count) override {
        if (count > 0) stepLater();
    }

private:
    void stepLater() {
        if (m_scheduled) return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scheduled = false;
                incubateFor(incubationStepMs);
                if (incubatingObjectCount() > 0) stepLater();
            },
            Qt::QueuedConnection);
    }

    bool m_scheduled = false;
};

// A card made over several turns: its models, the copies measured so far, and the step it is at.
// The members are dropped in the reverse order, the cards before the models they use.
struct PopupController::Making {
    enum class Step { MakeCopy, LayOutCopy, LayOutAtPanelWidth, Present, Join };

    ~Making() { QObject::disconnect(frame); }

    std::uint64_t serial = 0;
    QQmlComponent* component = nullptr;
    std::function<bool()> current;
    std::unique_ptr<QObject> model;
    std::vector<std::unique_ptr<QObject>> copyModels;
    std::optional<QRectF> mainVisible;
    QSizeF largest;
    Step step = Step::MakeCopy;
    std::size_t index = 0;
    std::unique_ptr<CardIncubator> incubator;
    std::vector<std::unique_ptr<QQuickItem>> copies;
    std::vector<QSizeF> measured;
    qreal width = 0;
    qreal height = 0;
    QSize size;
    std::unique_ptr<QQuickItem> card;
    QMetaObject::Connection frame;
};

PopupController::PopupController(UiEngine& engine, Clipboard& clipboard, QObject* parent)
    : QObject(parent), m_engine(engine), m_clipboard(clipboard),
      m_incubation(std::make_unique<TurnIncubation>()) {
    registerPopupQmlTypes();
    m_engine.setIncubationController(m_incubation.get());
}

PopupController::~PopupController() {
    m_making.reset();
    if (m_engine.incubationController() == m_incubation.get())
        m_engine.setIncubationController(nullptr);
    if (m_window) {
        m_window->hide();
        delete m_cardHolder;
        delete m_window;
    }
}

KeyablePanel& PopupController::window() {
    if (m_window) return *m_window;
    auto* panel = new KeyablePanel;
    panel->onEsc = [this] { close(); };
    // Losing the keyboard focus (a click elsewhere) closes the panel. Qt may report a loss late,
    // after the panel was hidden and shown again and has the focus back: the server is asked.
    connect(panel, &QWindow::activeChanged, this, [this, panel] {
        if (panel->isActive())
            m_wasActive = true;
        else if (m_wasActive && m_open && !hasInputFocus(*panel))
            close();
    });
    m_window = panel;
    return *panel;
}

void PopupController::prepare() {
    KeyablePanel& panel = window();
    panel.create();
    popupComponent();
    reverseComponent();
    QPointer<PopupController> self(this);
    m_engine.strokeWebViews().prepare(panel, [self] {
        if (self) self->drawOnce();
    });
}

void PopupController::drawOnce() {
    if (m_open || m_warmCard || !m_window) return;
    KeyablePanel& panel = *m_window;
    // The window's first frames set up its graphics, make the glyphs of its typefaces and take
    // in the web view's first page, which costs many times what a later frame does: they are
    // drawn now, where no screen shows them and no window manager sees the window. The sample
    // card of one character holds every kind of text a card shows; in its form that only
    // measures it borrows no web view (the view is shown beside it), so nothing is fetched.
    PhraseLookup sample;
    sample.phrase = "字";
    sample.chars = {{"字", {"tự"}, std::string("chữ")}};
    sample.nghia = "1. Chữ. 2. Tên tự.";
    sample.matchedSubphrase = "字";
    auto* model = new PopupModel(m_engine.localization(), sample, {}, false, std::nullopt);
    QQuickItem* card = createCard(popupComponent(), model);
    if (!card) {
        delete model;
        return;
    }
    auto* holder = new QObject(&panel);
    card->setParent(holder);
    model->setParent(holder);
    card->setSize(QSizeF(640, 400));
    card->setParentItem(panel.contentItem());
    m_warmCard = holder;
    m_engine.strokeWebViews().showParked(panel, true, QRectF(300, 60, 260, 300));
    // Frame after frame for a moment: the web view's content arrives a few frames late.
    connect(&panel, &QQuickWindow::frameSwapped, this, [this] {
        if (m_warmCard && m_window) m_window->update();
    });
    QTimer::singleShot(warmUpMs, this, &PopupController::endWarmUp);
    panel.setFlag(Qt::BypassWindowManagerHint, true);
    panel.setGeometry(QRect(-20000, -20000, 640, 400));
    panel.show();
}

void PopupController::endWarmUp() {
    if (!m_warmCard) return;
    m_window->hide();
    m_window->setFlag(Qt::BypassWindowManagerHint, false);
    m_engine.strokeWebViews().showParked(*m_window, false);
    m_warmCard->deleteLater();
    m_warmCard = nullptr;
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
                           std::function<void()> onAddToStudy, std::function<bool()> current) {
    stopMaking();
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
        if (KeyablePanel* open = panel()) activateWindow(*open);
    };
    auto* model =
        new PopupModel(m_engine.localization(), result, std::move(display), true, std::nullopt);

    // The copies measure the card in its first view and, for several characters, with the
    // first character's stroke panel open, so that the panel also fits that view.
    std::vector<QObject*> copies;
    copies.push_back(new PopupModel(m_engine.localization(), result, {}, false, std::nullopt));
    if (result.chars.size() >= 2)
        copies.push_back(new PopupModel(m_engine.localization(), result, {}, false, 0));

    if (result.chars.size() < madeOverTurnsFrom) {
        present(popupComponent(), model, copies);
        return;
    }
    static std::uint64_t serials = 0;
    auto making = std::make_unique<Making>();
    making->serial = ++serials;
    making->component = &popupComponent();
    making->current = std::move(current);
    making->model.reset(model);
    for (QObject* copy : copies)
        making->copyModels.emplace_back(copy);
    QScreen* main = QGuiApplication::primaryScreen();
    making->mainVisible = main ? std::optional<QRectF>(main->availableGeometry()) : std::nullopt;
    making->largest = clampedSize({1e9, 1e9}, making->mainVisible);
    m_making = std::move(making);
    makeLater();
}

void PopupController::makeLater() {
    const std::uint64_t serial = m_making->serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (m_making && m_making->serial == serial) makeStep();
        },
        Qt::QueuedConnection);
}

void PopupController::stopMaking() {
    m_making.reset();
}

void PopupController::makeStep() {
    Making& m = *m_making;
    if (m.current && !m.current()) {
        stopMaking();
        return;
    }
    using Step = Making::Step;
    // Starts making `model`'s card in steps of the incubation controller; the next step of
    // the card follows in the turn after the last of them.
    auto incubate = [this, &m](QObject* model, QVariantMap properties, Step then) {
        const std::uint64_t serial = m.serial;
        m.incubator = std::make_unique<CardIncubator>([this, serial, then] {
            if (!m_making || m_making->serial != serial) return;
            m_making->step = then;
            makeLater();
        });
        properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
        m.incubator->setInitialProperties(properties);
        m.component->create(*m.incubator);
    };

    switch (m.step) {
    case Step::MakeCopy:
        if (!m.component->isReady()) {
            qWarning("PopupController: the card does not load: %s",
                     qPrintable(m.component->errorString()));
            stopMaking();
            close();
            return;
        }
        // A lookup card lays out no more of its rows than the tallest panel could show.
        incubate(m.copyModels[m.index].get(), {{QStringLiteral("heightLimit"), m.largest.height()}},
                 Step::LayOutCopy);
        return;
    case Step::LayOutCopy: {
        // As measure() does, one copy per turn.
        if (std::unique_ptr<QQuickItem> copy = m.incubator->take()) {
            copy->setWidth(m.largest.width());
            layOutOffScreen(copy.get());
            m.width = std::max(m.width, copy->implicitWidth());
            m.height = std::max(m.height, copy->implicitHeight());
            m.measured.emplace_back(copy->implicitWidth(), copy->implicitHeight());
            m.copies.push_back(std::move(copy));
        }
        m.incubator.reset();
        ++m.index;
        const bool full = m.width >= m.largest.width() && m.height >= m.largest.height();
        if (full || m.index >= m.copyModels.size()) {
            m.step = Step::LayOutAtPanelWidth;
            m.index = 0;
        } else {
            m.step = Step::MakeCopy;
        }
        makeLater();
        return;
    }
    case Step::LayOutAtPanelWidth: {
        const qreal panelWidth = clampedSize({m.width, 0}, m.mainVisible).width();
        if (panelWidth != m.largest.width() && m.index < m.copies.size()) {
            if (m.index == 0) m.height = 0;
            QQuickItem* copy = m.copies[m.index].get();
            copy->setWidth(panelWidth);
            layOutOffScreen(copy);
            m.height = std::max(m.height, copy->implicitHeight());
            m.measured[m.index] = {copy->implicitWidth(), copy->implicitHeight()};
            ++m.index;
            makeLater();
            return;
        }
        m.copies.clear();
        m.copyModels.clear();
        m_lastMeasured = std::move(m.measured);
        const QSizeF clamped = clampedSize({m.width, m.height}, m.mainVisible);
        m.size = QSize(static_cast<int>(std::ceil(clamped.width())),
                       static_cast<int>(std::ceil(clamped.height())));
        // Made at its size, a card makes only the rows that show.
        incubate(m.model.get(),
                 {{QStringLiteral("width"), m.size.width()},
                  {QStringLiteral("height"), m.size.height()}},
                 Step::Present);
        return;
    }
    case Step::Present:
        // The card is laid out by the window it goes into: polished off screen, it would not
        // ask that window for a frame.
        m.card = m.incubator->take();
        m.incubator.reset();
        if (!m.card) {
            stopMaking();
            close();
            return;
        }
        if (!m_open) {
            // A window's first frame costs many times what a later one does: it is drawn
            // empty, and the card comes in with the next.
            openEmpty(m.size);
            // Showing the window may have closed the panel (and dropped this card) at once.
            if (!m_making) return;
            m.step = Step::Join;
            const std::uint64_t serial = m.serial;
            m.frame = connect(m_window, &QQuickWindow::frameSwapped, this, [this, serial] {
                if (!m_making || m_making->serial != serial) return;
                QObject::disconnect(m_making->frame);
                makeLater();
            });
            // A window that is not drawn (not exposed) still gets its card.
            QTimer::singleShot(100, this, [this, serial] {
                if (m_making && m_making->serial == serial && m_making->step == Step::Join)
                    makeStep();
            });
            return;
        }
        [[fallthrough]];
    case Step::Join: {
        if (!m_open) {
            stopMaking();
            return;
        }
        QQuickItem* card = m.card.release();
        QObject* model = m.model.release();
        const QSize size = m.size;
        const bool placed = m.step == Step::Join;
        m_making.reset();
        putIn(card, model, size, placed);
        return;
    }
    }
}

void PopupController::showReverse(const ReverseLookup& result) {
    stopMaking();
    ReversePopupModel::Handlers display;
    display.onCopyChar = [this](const QString& character) { copyText(character); };
    display.onClose = [this] { close(); };
    auto* model = new ReversePopupModel(m_engine.localization(), result, std::move(display), true);
    std::vector<QObject*> copies{new ReversePopupModel(m_engine.localization(), result, {}, false)};
    present(reverseComponent(), model, copies);
}

QSizeF PopupController::measure(QQmlComponent& component, const std::vector<QObject*>& models,
                                std::optional<QRectF> mainVisibleFrame) {
    // The largest size a panel may have; a copy that reaches it in both directions decides the
    // panel's size whatever the others measure.
    const QSizeF largest = clampedSize({1e9, 1e9}, mainVisibleFrame);
    // A lookup card lays out no more of its rows than the tallest panel could show.
    QVariantMap limit;
    if (&component == m_popupComponent)
        limit.insert(QStringLiteral("heightLimit"), largest.height());

    std::vector<std::unique_ptr<QQuickItem>> copies;
    qreal width = 0;
    qreal height = 0;
    m_lastMeasured.clear();
    for (QObject* model : models) {
        std::unique_ptr<QQuickItem> copy(createCard(component, model, limit));
        if (!copy) continue;
        // The cards' natural widths do not follow their widths; the texts are laid out at the
        // widest a panel can be, which is the panel's width for most cards.
        copy->setWidth(largest.width());
        layOutOffScreen(copy.get());
        width = std::max(width, copy->implicitWidth());
        height = std::max(height, copy->implicitHeight());
        m_lastMeasured.emplace_back(copy->implicitWidth(), copy->implicitHeight());
        copies.push_back(std::move(copy));
        if (width >= largest.width() && height >= largest.height()) break;
    }
    // The heights at the width the panel will have, so that the texts wrap there as they will
    // on screen.
    const qreal panelWidth = clampedSize({width, 0}, mainVisibleFrame).width();
    if (panelWidth != largest.width()) {
        height = 0;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            copies[i]->setWidth(panelWidth);
            layOutOffScreen(copies[i].get());
            height = std::max(height, copies[i]->implicitHeight());
            m_lastMeasured[i] = {copies[i]->implicitWidth(), copies[i]->implicitHeight()};
        }
    }
    return {width, height};
}

void PopupController::present(QQmlComponent& component, QObject* model,
                              const std::vector<QObject*>& copies) {
    QScreen* main = QGuiApplication::primaryScreen();
    const std::optional<QRectF> mainVisible =
        main ? std::optional<QRectF>(main->availableGeometry()) : std::nullopt;
    const QSizeF natural = measure(component, copies, mainVisible);
    for (QObject* copy : copies)
        delete copy;
    const QSizeF clamped = clampedSize(natural, mainVisible);
    const QSize size(static_cast<int>(std::ceil(clamped.width())),
                     static_cast<int>(std::ceil(clamped.height())));

    QQuickItem* card = createCard(component, model);
    if (!card) {
        delete model;
        close();
        return;
    }
    putIn(card, model, size);
}

QRect PopupController::placement(QSize size) const {
    QScreen* main = QGuiApplication::primaryScreen();
    std::vector<ScreenArea> screens;
    std::optional<std::size_t> mainIndex;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (qsizetype i = 0; i < all.size(); ++i) {
        screens.push_back({all[i]->geometry(), all[i]->availableGeometry()});
        if (all[i] == main) mainIndex = static_cast<std::size_t>(i);
    }
    const QPointF pointer = pointerPosition ? pointerPosition() : QPointF(QCursor::pos());
    const QPointF origin = positionAtMouse(pointer, QSizeF(size), screens, mainIndex);
    return {QPoint(static_cast<int>(std::lround(origin.x())),
                   static_cast<int>(std::lround(origin.y()))),
            size};
}

void PopupController::openEmpty(QSize size) {
    endWarmUp();
    dropCard();
    window().setComposited(desktopComposites());
    showAt(size);
}

void PopupController::showAt(QSize size) {
    KeyablePanel& panel = window();
    panel.setGeometry(placement(size));
    if (!m_open) m_wasActive = false;
    const bool reopening = !m_open;
    m_open = true;
    panel.show();
    activateWindow(panel);
    // Shown again within moments of hiding, the window may still count as active (Qt believes
    // a focus loss only after a while), so no change of activation will tell when the focus
    // asked for arrives: it counts as arrived.
    if (reopening && panel.isActive()) m_wasActive = true;
}

void PopupController::putIn(QQuickItem* card, QObject* model, QSize size, bool placed) {
    // The new card replaces the open one in the same window.
    endWarmUp();
    dropCard();
    KeyablePanel& panel = window();
    auto* holder = new QObject(&panel);
    card->setParent(holder);
    model->setParent(holder);
    card->setSize(QSizeF(size));
    // Asked at every opening, so that each panel follows a compositor that started or stopped.
    const bool composited = desktopComposites();
    panel.setComposited(composited);
    card->setProperty("cornerRadius", composited ? 14 : 0);
    card->setParentItem(panel.contentItem());
    connect(&panel, &QWindow::widthChanged, card, [card](int w) { card->setWidth(w); });
    connect(&panel, &QWindow::heightChanged, card, [card](int h) { card->setHeight(h); });

    m_card = card;
    m_cardHolder = holder;
    if (placed) {
        // The window opened empty for this card a frame ago.
        emit panelShown();
        return;
    }
    showAt(size);
    emit panelShown();
}

void PopupController::dropCard() {
    if (m_card) {
        m_card->setVisible(false);
        m_card->setParentItem(nullptr);
    }
    m_card = nullptr;
    if (m_cardHolder) m_cardHolder->deleteLater();
    m_cardHolder = nullptr;
}

void PopupController::close() {
    // A card still being made would open the panel again once it is ready.
    stopMaking();
    if (!m_open) return;
    m_open = false;
    m_wasActive = false;
    if (m_window) m_window->hide();
    dropCard();
    // Not while a panel is open again: the next close gives it back.
    QTimer::singleShot(releaseHeapAfterMs, this, [this] {
        if (!m_open) releaseFreedHeap();
    });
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
