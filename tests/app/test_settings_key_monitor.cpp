/*
 * Sends key clicks to real Qt windows and checks both what a key monitor is offered and what still
 * reaches the application. A monitor's callback sees a key press before text fields and shortcuts
 * do, and its return value decides: true consumes the key, false passes it on. The handle returned
 * on installing keeps the monitor alive, and resetting it removes the monitor. The last test needs
 * no window and checks how keyDownFrom turns a Qt event into a KeyDown.
 */
#include "platform/KeyMonitor.h"
#include "platform/qt/QtKeyMonitor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vesko;

namespace {

// A focused text field and an Alt+D shortcut: what a key that escapes the monitor would reach.
constexpr const char* page = R"(
import QtQuick
Item {
    width: 200; height: 100
    property int shortcuts: 0
    TextInput { objectName: "field"; anchors.fill: parent; focus: true }
    Shortcut { sequence: "Alt+D"; onActivated: shortcuts++ }
}
)";

// Tests keep the handle from install in a local variable, so the monitor is gone before the
// fixture's members, which its callback uses, are destroyed.
class KeyMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setInitialProperties({});
        QQmlComponent component(view.engine());
        component.setData(page, QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        view.setContent(QUrl(), &component, component.create());
        view.show();
        view.requestActivate();
        // Activation arrives through the event loop. Without an active window neither the field's
        // focus nor the shortcut would take keys, and a test that expects no effect would pass for
        // the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        field = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
    }

    QString typed() const { return field->property("text").toString(); }
    int shortcuts() const { return view.rootObject()->property("shortcuts").toInt(); }

    // The caller must keep the handle: dropping it removes the monitor at once. The callback
    // records each offered key in seen, whether it consumes or not.
    std::unique_ptr<KeyMonitor::Handle> install(bool consume) {
        return keys.addLocalKeyDownMonitor([this, consume](const KeyDown& key) {
            seen.push_back(key);
            return consume;
        });
    }

    QtKeyMonitor keys;
    QQuickView view;
    // Belongs to the view's item tree, so it is not deleted here.
    QQuickItem* field = nullptr;
    std::vector<KeyDown> seen;
};

TEST_F(KeyMonitorTest, ConsumedKeysReachNoItemAndNoShortcut) {
    auto monitor = install(true);
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(typed(), QString());
    EXPECT_EQ(shortcuts(), 0);
    // Qt can deliver one press twice, as a shortcut override and as a key press. Two clicks must
    // still give two entries, and the releases give none.
    ASSERT_EQ(seen.size(), 2u) << "each press is offered once";
    // 0 is a valid key code, the one for A. A key without a code has an empty optional, which does
    // not compare equal to 0.
    EXPECT_EQ(seen[0].keyCode, 0u);
    EXPECT_EQ(seen[0].modifiers, Qt::NoModifier);
    EXPECT_EQ(seen[1].keyCode, 2u);
    EXPECT_EQ(seen[1].modifiers, Qt::AltModifier);

    // The same two clicks now serve as the counter-check: they type "a" and fire the shortcut,
    // while seen stays at 2.
    monitor.reset();
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(typed(), QStringLiteral("a"));
    EXPECT_EQ(shortcuts(), 1);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(KeyMonitorTest, KeysPassedOnReachTheApplicationAfterOneOffer) {
    auto monitor = install(false);
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_B);
    QTest::keyClick(&view, Qt::Key_D, Qt::AltModifier);
    // Alt+D adds no text because the shortcut takes it, yet the monitor was offered it as the
    // third key.
    EXPECT_EQ(typed(), QStringLiteral("ab"));
    EXPECT_EQ(shortcuts(), 1);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(KeyMonitorTest, ModifierKeysAloneAreNoKeyDown) {
    // Consumes whatever it is offered, so a modifier press taken for a key down would be recorded
    // in seen.
    auto monitor = install(true);
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock,
                        Qt::Key_Super_L})
        QTest::keyPress(&view, key);
    EXPECT_TRUE(seen.empty());
}

TEST_F(KeyMonitorTest, AMonitorThatRemovesItselfStillConsumesThatKey) {
    // Declared before the callback, which captures it by reference to remove itself.
    std::unique_ptr<KeyMonitor::Handle> monitor;
    int offers = 0;
    monitor = keys.addLocalKeyDownMonitor([&](const KeyDown&) {
        // Counted before the reset, since removing the monitor may destroy this callback and its
        // captures. After the reset it only returns a constant.
        ++offers;
        monitor.reset();
        return true;
    });
    QTest::keyClick(&view, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(shortcuts(), 0);
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(typed(), QStringLiteral("a"));
    EXPECT_EQ(offers, 1);
}

TEST_F(KeyMonitorTest, LatestMonitorIsAskedFirst) {
    std::vector<int> order;
    auto first = keys.addLocalKeyDownMonitor([&](const KeyDown&) {
        order.push_back(1);
        return false;
    });
    auto second = keys.addLocalKeyDownMonitor([&](const KeyDown&) {
        order.push_back(2);
        return true;
    });
    QTest::keyClick(&view, Qt::Key_A);
    // The second monitor consumed the key, so the first was not asked. Once the second is gone,
    // the next key goes to the first, which passes it on to the field.
    EXPECT_EQ(order, std::vector<int>{2});
    second.reset();
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(typed(), QStringLiteral("a"));
}

TEST(KeyMonitorWidgets, WidgetKeysAreOfferedOnceAndConsumed) {
    QtKeyMonitor keys;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    // Captured by reference, so the same monitor first passes a key on and then consumes one
    // without being installed again.
    bool consume = false;
    int offers = 0;
    auto monitor = keys.addLocalKeyDownMonitor([&](const KeyDown&) {
        ++offers;
        return consume;
    });
    // Sent to the native window and not to the line edit, so the key passes through window and
    // focus widget. It must still count as one offer.
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    consume = true;
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_EQ(offers, 2);
}

TEST(KeyDownFrom, CapsLockAndKeypadAreNoModifiers) {
    // X11 reports Caps Lock as the Lock bit of the native state only.
    const QKeyEvent capsD(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, 0, 0, 0x2,
                          QStringLiteral("D"));
    const std::optional<KeyDown> down = keyDownFrom(capsD);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->keyCode, 2u);
    EXPECT_EQ(down->modifiers, Qt::NoModifier);

    const QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
    // Qt names the digit Key_1 on the main row and on the keypad alike; the keypad flag is what
    // leads to position 0x53.
    EXPECT_EQ(keyDownFrom(keypadOne)->keyCode, 0x53u);

    const QKeyEvent unknown(QEvent::KeyPress, Qt::Key_LaunchMail, Qt::AltModifier);
    ASSERT_TRUE(keyDownFrom(unknown));
    // A key with no known position still gives a KeyDown, with an empty keyCode, so a monitor can
    // be offered it and decide.
    EXPECT_FALSE(keyDownFrom(unknown)->keyCode);
}

} // namespace
