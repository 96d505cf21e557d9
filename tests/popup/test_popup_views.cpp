// The cards in real panels on the offscreen platform: loading, measuring, clicking.

#include "ViewSupport.h"
#include "support/SampleLookups.h"

#include "platform/fake/FakeUserDefaults.h"
#include "platform/qt/QtClipboard.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/ReversePopupModel.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace vesko;

using vesko::test::hoc;
using vesko::test::longLookup;
using vesko::test::soHoc;

namespace {

// Collects what QML reports about the cards (binding errors, type errors, loops).
class QmlWarnings {
public:
    // The list is static, so it is emptied here; otherwise a collector would start with the
    // reports of the one before it.
    QmlWarnings() {
        s_messages.clear();
        // The handler is process-wide and replaces the previous one, so while a collector lives,
        // messages are not passed on to the usual output. The destructor puts the old handler
        // back, which means collectors must end in the reverse order of their creation.
        m_previous = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    // Qt takes a plain function pointer here, with no object attached, which is why this function
    // and the list it fills are static.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Qt WebEngine 6.4 complains about its own value types when its module loads.
        if (message.contains(QLatin1String("neither a QObject"))) return;
        // Keeps warnings and worse that mention a qrc:/ path or QML. Other messages are dropped,
        // so unrelated platform warnings cannot fail a test.
        if (type != QtDebugMsg && type != QtInfoMsg &&
            (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("QML"))))
            s_messages.push_back(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// One syllable with three candidates. Their order is the order of the rows on the card: the click
// test expects 清 in row 1 and 聲 in row 0.
ReverseLookup thanh() {
    ReverseLookup r;
    r.query = "thanh";
    r.syllables = {{"thanh",
                    {{"聲", {"thanh"}, std::string("tiếng")},
                     {"清", {"thanh"}, std::string("trong")},
                     {"青", {"thanh"}, std::string("màu xanh")}}}};
    return r;
}

class PopupViews : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed point in place of the real pointer, so that placement does not depend on where
        // the mouse happens to be.
        popup.pointerPosition = [] { return QPointF(100, 100); };
    }
    void TearDown() override {
        // Closing can leave work in the event queue; the turn lets it run while the fixture's
        // objects are still alive.
        popup.close();
        turnEventLoop(20);
    }

    // Shows the panel, once its card is made, and lets it draw.
    KeyablePanel& shown() {
        // show() may return before the card exists, and the card is then made over turns of the
        // event loop. The bound turns a card that never gets ready into a failed test rather than
        // a hang.
        for (int i = 0; i < 5000 && popup.isMakingCard(); ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(popup.isMakingCard());
        KeyablePanel* panel = popup.panel();
        EXPECT_NE(panel, nullptr);
        if (panel) {
            EXPECT_TRUE(waitForFrame(*panel));
        }
        return *panel;
    }
    // Looks in the current card, so the result is good only until another card takes its place.
    // Null means the item does not exist, which some tests check for.
    QQuickItem* item(const QString& name) { return findItem(popup.card(), name); }
    // Sends a real mouse click to the window at the item's centre, so the item has to be where it
    // is drawn and has to be hit there. A null target fails the test, but the assertion returns
    // only from this helper.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(popup.panel(), Qt::LeftButton, {}, windowCenter(target));
        turnEventLoop(20);
    }
    // A missing button gives an empty string, so the caller's comparison fails with a readable
    // message instead of a crash.
    QString buttonLabel(const QString& name) {
        QQuickItem* button = item(name);
        return button ? button->property("text").toString() : QString();
    }

    // The order of these members matters: each one is built on those above it, and they are
    // destroyed from the bottom up, the controller first.
    FakeUserDefaults defaults;
    Localization language{defaults};
    UiEngine engine{language};
    QtClipboard clipboard{QGuiApplication::clipboard()};
    PopupController popup{engine, clipboard};
};

// The tallest panel allowed is 72% of the usable screen height, rounded up: a height of 1001 gives
// 720.72, so 721.
qreal maxPanelHeight() {
    return std::ceil(0.72 * QGuiApplication::primaryScreen()->availableGeometry().height());
}

// The panel height for a measured natural height.
int panelHeight(qreal natural) {
    // Goes through the controller's own clamping, so the tests follow its limits. Only the height
    // of the result is used; the width of 400 merely has to be something.
    return static_cast<int>(
        std::ceil(PopupController::clampedSize(
                      {400, natural}, QGuiApplication::primaryScreen()->availableGeometry())
                      .height()));
}

} // namespace

TEST_F(PopupViews, EveryCardLoadsAndFitsThePanelBounds) {
    std::string longPhrase;
    for (int i = 0; i < 200; ++i)
        longPhrase += (i % 2) ? "學" : "數";
    PhraseLookup many;
    many.phrase = longPhrase;
    // Alternates in step with the phrase above, so row i belongs to character i.
    for (int i = 0; i < 200; ++i)
        many.chars.push_back({(i % 2) ? "學" : "數", {(i % 2) ? "học" : "sác"}, std::nullopt});

    std::string gloss;
    // size() counts UTF-8 bytes, in which an accented letter takes more than one.
    while (gloss.size() < 5000)
        gloss += "một nghĩa dài, ";
    PhraseLookup longGloss = soHoc();
    longGloss.chars[0].gloss = gloss;

    PhraseLookup markup;
    // Tags, entities and quotes in the phrase, the readings and the gloss have to load as quietly
    // as plain text.
    markup.phrase = "<b>&amp;\"'";
    markup.chars = {{"<", {"<b>x</b>", "a & b", "\"q\""}, std::string("<i>g</i>")},
                    {"&", {"&amp;"}, std::string("\"</script>\"")}};

    PhraseLookup repeated = soHoc();
    repeated.phrase = "數數";
    // The braces copy row 0 twice before the vector is assigned, so the old rows are still there
    // to copy from.
    repeated.chars = {repeated.chars[0], repeated.chars[0]};

    PhraseLookup noReadings;
    noReadings.phrase = "㐁㐂";
    noReadings.chars = {{"㐁", {}, std::nullopt}, {"㐂", {}, std::nullopt}};

    // The last members of the range matter most here: no characters at all, no text at all, and
    // far more of either than a panel can show.
    const std::vector<std::pair<const char*, PhraseLookup>> cases{
        {"one character", hoc()},
        {"two characters", soHoc()},
        {"a repeated character", repeated},
        {"no readings", noReadings},
        {"a message", PhraseLookup{"Không đọc được vùng chọn. Thử lại.", {}, {}, {}}},
        {"an empty result", PhraseLookup{}},
        {"200 characters", many},
        {"a gloss of 5000 characters", longGloss},
        {"markup characters", markup},
    };
    for (const auto& [name, result] : cases) {
        // Created before the card, since binding errors are reported while it loads, and anew for
        // each case so that a report is charged to the right one.
        QmlWarnings warnings;
        // The panel is not closed between cases, so each result also replaces the card of the one
        // before it.
        popup.show(result, {}, {}, [] {});
        KeyablePanel& panel = shown();
        EXPECT_TRUE(warnings.messages().isEmpty())
            << name << ": " << warnings.messages().join('\n').toStdString();
        EXPECT_GE(panel.width(), 360) << name;
        EXPECT_LE(panel.width(), 640) << name;
        EXPECT_GE(panel.height(), 200) << name;
        EXPECT_LE(panel.height(), maxPanelHeight()) << name;
        // The card fills the panel exactly, with neither a gap nor a cut edge.
        EXPECT_EQ(popup.card()->size(), QSizeF(panel.size())) << name;
    }

    ReverseLookup none;
    none.query = "xyz";
    // A syllable that was looked up and has no candidates.
    none.syllables = {{"xyz", {}}};
    ReverseLookup two = thanh();
    two.query = "xyz thanh";
    // Put in front, so that the syllables stand in the order of the query.
    two.syllables.insert(two.syllables.begin(), {"xyz", {}});
    for (const auto& [name, result] :
         std::vector<std::pair<const char*, ReverseLookup>>{{"reverse, one syllable", thanh()},
                                                            {"reverse, two syllables", two},
                                                            {"reverse, no match", none}}) {
        QmlWarnings warnings;
        popup.showReverse(result);
        KeyablePanel& panel = shown();
        EXPECT_TRUE(warnings.messages().isEmpty())
            << name << ": " << warnings.messages().join('\n').toStdString();
        // Reverse cards have no stroke panel to measure, so one pass is enough.
        EXPECT_EQ(popup.lastMeasuredSizes().size(), 1u) << name;
        EXPECT_GE(panel.height(), 200) << name;
    }
}

TEST_F(PopupViews, OneCharacterCardHoldsTheStrokeBox) {
    popup.show(hoc(), {}, {}, [] {});
    shown();
    // With one character the stroke box is part of the first view, so there is no second view to
    // measure.
    ASSERT_EQ(popup.lastMeasuredSizes().size(), 1u);
    QQuickItem* stroke = item(QStringLiteral("strokeOrderView"));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->size(), QSizeF(260, 300));
    // The implicit size is what a layout reserves for the box. Were it to differ from the real
    // size, the measured height of the card would be wrong.
    EXPECT_EQ(stroke->implicitWidth(), 260);
    EXPECT_EQ(stroke->implicitHeight(), 300);
    // The measured height takes in the box, the meaning below it and the footer.
    const qreal strokeBottom = stroke->mapToItem(popup.card(), QPointF(0, 300)).y();
    QQuickItem* footerButton = item(QStringLiteral("copyAmButton"));
    ASSERT_NE(footerButton, nullptr);
    // Taken from the top of the copy button to the bottom edge of the card.
    const qreal footer =
        popup.card()->height() - footerButton->mapToItem(popup.card(), QPointF(0, 0)).y();
    // An inequality, because the meaning lies between the box and the footer and adds a height
    // that is not worked out here.
    EXPECT_GE(popup.lastMeasuredSizes()[0].height(), strokeBottom + footer);
    EXPECT_EQ(popup.panel()->height(), panelHeight(popup.lastMeasuredSizes()[0].height()));
}

TEST_F(PopupViews, MessageCardIsMeasuredOnceAndShownAtLeast360By200) {
    popup.show(PhraseLookup{"Không có chữ Hán trong vùng chọn.", {}, {}, {}});
    KeyablePanel& panel = shown();
    // A message has no characters and so no stroke panel that would need a second measure.
    EXPECT_EQ(popup.lastMeasuredSizes().size(), 1u);
    EXPECT_GE(panel.width(), 360);
    EXPECT_GE(panel.height(), 200);
    EXPECT_EQ(item(QStringLiteral("copyAmButton")), nullptr); // a message card has no footer
    QQuickItem* text = item(QStringLiteral("messageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(),
              QStringLiteral("Không có chữ Hán trong vùng chọn."));
}

TEST_F(PopupViews, TwoCharacterCardIsMeasuredTwiceAndFitsTheStrokePanel) {
    popup.show(soHoc(), {}, {}, [] {});
    KeyablePanel& panel = shown();
    const auto& sizes = popup.lastMeasuredSizes();
    // The first entry is the view with the rows, the second the stroke panel of the first
    // character.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_GT(sizes[1].height(), sizes[0].height()); // the stroke panel is the taller view
    // The panel takes the taller of the two from the start, so that switching views does not
    // resize it.
    EXPECT_EQ(panel.height(), panelHeight(std::max(sizes[0].height(), sizes[1].height())));
    EXPECT_EQ(panel.width(), 640); // the ideal width is wider than the panel may be

    // The taller measure is exactly what the first character's stroke panel takes on screen
    // (header, body and footer, the body unscrolled): no more.
    click(findItems(popup.card(), QStringLiteral("strokeButton")).value(0));
    QQuickItem* body = item(QStringLiteral("scrollBody"));
    ASSERT_NE(body, nullptr);
    // Swaps the visible height of the body for that of its whole content: a card of 600 with a
    // body of 450 and a content of 500 would need 650. From here on this name hides the fixture's
    // shown() in the rest of the test.
    const qreal shown =
        popup.card()->height() - body->height() + body->property("contentHeight").toReal();
    EXPECT_NEAR(shown, sizes[1].height(), 1.0);
    click(item(QStringLiteral("backButton")));

    // Opening the second character's stroke order shows its panel in the same size. Back on
    // the card, its rows come again once the view has switched, which a busy machine delays.
    for (int i = 0; i < 100 && findItems(popup.card(), QStringLiteral("strokeButton")).size() < 2;
         ++i)
        turnEventLoop(10);
    // value() gives null for an index past the end, so if the rows never came back, click()
    // reports it instead of reading outside the list.
    click(findItems(popup.card(), QStringLiteral("strokeButton")).value(1));
    QQuickItem* stroke = item(QStringLiteral("strokeOrderView"));
    ASSERT_NE(stroke, nullptr);
    // The second row's button must open the second character, not the one that was measured.
    EXPECT_EQ(stroke->property("character").toString(), QStringLiteral("學"));
    click(item(QStringLiteral("backButton")));
    EXPECT_EQ(item(QStringLiteral("strokeOrderView")), nullptr);
}

TEST_F(PopupViews, CopyReadingsWritesAmStringAndCloses) {
    // A known text beforehand, so that what an earlier test copied cannot make this one pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    popup.show(soHoc(), {}, {}, [] {});
    shown();
    click(item(QStringLiteral("copyAmButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Sác Học"));
    EXPECT_EQ(popup.panel(), nullptr);
}

TEST_F(PopupViews, ClickingACandidateCopiesItAndKeepsThePanel) {
    popup.showReverse(thanh());
    KeyablePanel& panel = shown();
    const QList<QQuickItem*> rows = findItems(popup.card(), QStringLiteral("candidateRow"));
    ASSERT_EQ(rows.size(), 3);
    // Each row has its mark from the start; copying only changes which one is visible.
    EXPECT_FALSE(findItem(rows[1], QStringLiteral("copiedMark"))->isVisible());

    click(rows[1]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("清"));
    // The very same panel, not one that was closed and opened again.
    EXPECT_EQ(popup.panel(), &panel);
    EXPECT_TRUE(findItem(rows[1], QStringLiteral("copiedMark"))->isVisible());
    EXPECT_FALSE(findItem(rows[0], QStringLiteral("copiedMark"))->isVisible());

    click(rows[0]); // the mark moves
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("聲"));
    EXPECT_TRUE(findItem(rows[0], QStringLiteral("copiedMark"))->isVisible());
    EXPECT_FALSE(findItem(rows[1], QStringLiteral("copiedMark"))->isVisible());
}

TEST_F(PopupViews, EscAndTheCloseButtonClose) {
    popup.show(soHoc(), {}, {}, [] {});
    // The key goes to the window rather than to an item, so it takes the same way as a real key
    // press.
    QTest::keyClick(&shown(), Qt::Key_Escape);
    EXPECT_EQ(popup.panel(), nullptr);

    popup.showReverse(thanh());
    shown();
    click(item(QStringLiteral("closeButton")));
    EXPECT_EQ(popup.panel(), nullptr);

    // Also while the readings editor has the keyboard focus.
    popup.show(soHoc(), {}, {}, [] {});
    shown();
    click(findItems(popup.card(), QStringLiteral("editButton")).value(0));
    turnEventLoop(50);
    // Without the focus in the field, the key below would only repeat the first case of this test.
    ASSERT_TRUE(
        findItems(popup.card(), QStringLiteral("readingsField")).value(0)->hasActiveFocus());
    QTest::keyClick(popup.panel(), Qt::Key_Escape);
    EXPECT_EQ(popup.panel(), nullptr);
}

TEST_F(PopupViews, EditorSavesWhatIsTypedOnReturn) {
    std::vector<std::pair<QString, QString>> saved;
    popup.show(
        soHoc(), [&saved](const QString& c, const QString& t) { saved.emplace_back(c, t); }, {},
        [] {});
    shown();
    click(findItems(popup.card(), QStringLiteral("editButton")).value(1));
    // The model behind the card, read from its property; the conversion gives null if the card has
    // a model of another type.
    auto* vm = popup.card()->property("model").value<PopupModel*>();
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->editingIndex(), 1);
    // Only the edited row has an editor, where its readings were.
    const QList<QQuickItem*> rows = findItems(popup.card(), QStringLiteral("charRow"));
    ASSERT_EQ(rows.size(), 2);
    // The other row must not merely hide an editor: it has none.
    EXPECT_EQ(findItem(rows[0], QStringLiteral("readingsField")), nullptr);
    QQuickItem* field = findItem(rows[1], QStringLiteral("readingsField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("học"));
    // The focus is given a turn after editing begins, so it cannot be checked straight away.
    turnEventLoop(50);
    EXPECT_TRUE(field->hasActiveFocus());

    // Selects the old readings, so that the typed text replaces them instead of being added to
    // them.
    QTest::keyClick(popup.panel(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("hoc, hao"))
        QTest::keyClick(popup.panel(), c);
    QTest::keyClick(popup.panel(), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1u);
    // The character is that of the edited row, and the text arrives as it was typed.
    EXPECT_EQ(saved[0].first, QStringLiteral("學"));
    EXPECT_EQ(saved[0].second, QStringLiteral("hoc, hao"));
}

TEST_F(PopupViews, OpenCardKeepsItsLanguageUntilItsStateChanges) {
    popup.show(soHoc(), {}, {}, [] {});
    shown();
    EXPECT_EQ(buttonLabel(QStringLiteral("copyAmButton")), QStringLiteral("Copy âm"));
    language.setLang(AppLanguage::en);
    turnEventLoop(20);
    // The card reads its texts again only when the model reports a change, and switching the
    // language is not one.
    EXPECT_EQ(buttonLabel(QStringLiteral("copyAmButton")), QStringLiteral("Copy âm"));
    click(item(QStringLiteral("addToStudyButton")));
    // Adding to the study list changed the model's state, and with it all texts were read again,
    // including those of buttons that were not clicked.
    EXPECT_EQ(buttonLabel(QStringLiteral("copyAmButton")), QStringLiteral("Copy reading"));
    // This label is the same in English.
    EXPECT_EQ(buttonLabel(QStringLiteral("addToStudyButton")), QStringLiteral("✓ Đã thêm"));
    language.setLang(AppLanguage::vi);
}

TEST_F(PopupViews, TranslateToggleShowsTheStatesOfTheTranslation) {
    // Holds the completion of the latest request, so the test decides when and how it is answered.
    TMService::Completion pending;
    int requests = 0;
    popup.show(
        soHoc(), {},
        [&](const QString&, TMService::Completion done) {
            ++requests;
            pending = std::move(done);
        },
        [] {});
    shown();
    click(item(QStringLiteral("translateButton")));
    EXPECT_EQ(requests, 1);
    QQuickItem* status = item(QStringLiteral("statusText"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Đang dịch…"));
    // The retry button exists while the request runs but stays hidden until there is something to
    // retry.
    EXPECT_FALSE(item(QStringLiteral("retryButton"))->isVisible());

    pending(TMService::Result::failed());
    turnEventLoop(20);
    EXPECT_EQ(item(QStringLiteral("statusText"))->property("text").toString(),
              QStringLiteral("Dịch lỗi mạng. Thử lại."));
    // The second request stores its own completion in pending, replacing the one that has just
    // been used.
    click(item(QStringLiteral("retryButton")));
    EXPECT_EQ(requests, 2);

    pending(TMService::Result::translated(QStringLiteral("toán học")));
    turnEventLoop(20);
    // Searched for inside the translation block, so that a meaning shown elsewhere on the card is
    // not taken for it.
    QQuickItem* meaning = findItem(item(QStringLiteral("translationBlock")), "meaningText");
    ASSERT_NE(meaning, nullptr);
    EXPECT_EQ(meaning->property("text").toString(), QStringLiteral("toán học"));
    // While the translation shows, the same button offers the way back to the readings.
    EXPECT_EQ(buttonLabel(QStringLiteral("translateButton")), QStringLiteral("Hán Việt"));
}

TEST_F(PopupViews, LosingTheFocusCloses) {
    popup.show(soHoc(), {}, {}, [] {});
    KeyablePanel& panel = shown();
    // A window becomes active some time after it is shown. It has to be active first, or it could
    // not lose the focus below.
    for (int i = 0; i < 100 && !panel.isActive(); ++i)
        turnEventLoop(10);
    ASSERT_TRUE(panel.isActive());
    QWindow elsewhere; // a click into another window
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    // Deactivation also arrives through the event loop, so the test waits until the panel is gone
    // or the turns run out.
    for (int i = 0; i < 100 && popup.panel(); ++i)
        turnEventLoop(10);
    EXPECT_EQ(popup.panel(), nullptr);
}

TEST_F(PopupViews, ALongResultMakesOnlyTheRowsAndSpineEntriesInView) {
    PhraseLookup many;
    for (int i = 0; i < 1024; ++i) {
        // Gives 1024 different characters: the last is 0x4E00 + 1023 * 7 = 0x69F9, still within
        // the CJK ideographs and a single UTF-16 unit.
        const std::string c = QString(QChar(0x4E00 + i * 7)).toStdString();
        many.phrase += c;
        many.chars.push_back({c, {"âm"}, std::string("nghĩa")});
    }
    popup.show(many, {}, {}, [] {});
    KeyablePanel& panel = shown();
    EXPECT_EQ(panel.height(), static_cast<int>(maxPanelHeight()));
    // The first copy already fills the tallest panel: the second is not made.
    EXPECT_EQ(popup.lastMeasuredSizes().size(), 1u);

    // Searches again at each call, because scrolling makes and drops rows and an older list could
    // hold deleted ones.
    auto madeRows = [this] { return findItems(popup.card(), QStringLiteral("charRow")); };
    // Loose bounds: how many rows fit depends on the screen and the font, but it is nowhere near
    // 1024.
    EXPECT_GT(madeRows().size(), 5);
    EXPECT_LT(madeRows().size(), 60);
    QQuickItem* spine = nullptr;
    // Qt names the class of a QML component after its file with a number behind it; the number
    // varies, so only the beginning is compared.
    for (QQuickItem* i : findItems(popup.card(), QString()))
        if (QByteArray(i->metaObject()->className()).startsWith("Spine_QMLTYPE")) spine = i;
    ASSERT_NE(spine, nullptr);
    EXPECT_LT(spine->property("madeCount").toInt(), 30);
    EXPECT_GT(spine->property("madeCount").toInt(), 5);

    // Scrolled to its end, the list makes the last rows, and still only those in view.
    QQuickItem* list = item(QStringLiteral("rowList"));
    ASSERT_NE(list, nullptr);
    // The method belongs to the QML list view and has no public C++ declaration, so it is called
    // by name.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    turnEventLoop(50);
    bool lastMade = false;
    // Each row carries its index in the whole list, not its place among those made; 1023 is the
    // last of 1024.
    for (QQuickItem* row : madeRows())
        lastMade = lastMade || row->property("index").toInt() == 1023;
    EXPECT_TRUE(lastMade);
    EXPECT_LT(madeRows().size(), 60);
}

namespace {

// Gives an empty string for no card and for a card whose model is of another type.
QString phraseOf(QQuickItem* card) {
    auto* model = card ? card->property("model").value<PopupModel*>() : nullptr;
    return model ? model->phrase() : QString();
}

// The cards in the window.
QList<QQuickItem*> cardsIn(KeyablePanel& panel) {
    // Only visible direct children with a model count, which leaves out other items in the window.
    QList<QQuickItem*> cards;
    for (QQuickItem* child : panel.contentItem()->childItems())
        if (child->isVisible() && child->property("model").isValid()) cards.push_back(child);
    return cards;
}

} // namespace

TEST_F(PopupViews, ALongCardIsMadeOverSeveralTurnsAndALaterResultSupersedesIt) {
    // The phrase of every card that reached the panel.
    QStringList reached;
    // The phrase is read at the moment of the signal, so the list shows which cards were put up
    // and in what order, including one that was replaced soon after.
    QObject::connect(&popup, &PopupController::panelShown, &popup,
                     [&] { reached.push_back(phraseOf(popup.card())); });
    popup.show(soHoc(), {}, {}, [] {});
    KeyablePanel& panel = shown();
    const QRect small = panel.geometry();
    // Copied, since the controller's own list changes once the next card is measured.
    const std::vector<QSizeF> smallSizes = popup.lastMeasuredSizes();

    // Nothing of the long card is made while show() runs; until it is ready, turn after turn,
    // the panel keeps the card it had.
    const PhraseLookup first = longLookup(1024);
    // Becomes null if the card is deleted, so the comparisons below never rest on the address of
    // an item that is gone.
    QPointer<QQuickItem> old = popup.card();
    reached.clear();
    popup.show(first, {}, {}, [] {});
    EXPECT_TRUE(popup.isMakingCard());
    EXPECT_EQ(popup.card(), old.data());
    EXPECT_EQ(popup.lastMeasuredSizes(), smallSizes);
    // Not even the incubation of the card's items has started when show() returns.
    EXPECT_EQ(engine.incubationController()->incubatingObjectCount(), 0);
    int turns = 0;
    for (; turns < 5000 && popup.isMakingCard(); ++turns) {
        // Checked before each turn, so the old card has to stay alone and unmoved right up to the
        // turn that brings the new one.
        ASSERT_EQ(popup.card(), old.data()) << turns;
        ASSERT_EQ(cardsIn(panel), QList<QQuickItem*>{old.data()}) << turns;
        EXPECT_EQ(panel.geometry(), small) << turns;
        QCoreApplication::processEvents();
    }
    // Fewer turns would mean that the card was made in one go, blocking the event loop.
    EXPECT_GE(turns, 3);
    EXPECT_TRUE(waitForFrame(panel));
    // Exactly one entry: the card was put up once, when complete, and no unfinished one before it.
    EXPECT_EQ(reached, QStringList{QString::fromStdString(first.phrase)});
    EXPECT_EQ(panel.height(), static_cast<int>(maxPanelHeight()));

    // A later result that comes while a long card is being made drops it.
    bool wanted = true;
    struct Case {
        const char* name;
        PhraseLookup later;
        bool fullHeight;
    };
    const std::vector<Case> cases{
        {"another long result", longLookup(1024, 1024), true},
        {"a short result", soHoc(), false},
        {"a message", PhraseLookup{"Không đọc được vùng chọn. Thử lại.", {}, {}, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The card that the previous case left behind is the one that must stay for now.
        old = popup.card();
        reached.clear();
        popup.show(longLookup(1024, 2048), {}, {}, [] {});
        // A few turns get the work going without finishing it; the assertion below makes sure that
        // the later result really does interrupt it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(popup.isMakingCard());
        ASSERT_EQ(popup.card(), old.data());
        popup.show(c.later, {}, {}, [] {});
        shown();
        // Time for the dropped card to turn up after all, which would add a second phrase to the
        // list.
        turnEventLoop(100);
        EXPECT_EQ(reached, QStringList{QString::fromStdString(c.later.phrase)});
        // The replaced card and the dropped one must both be out of sight, not lying under the new
        // one.
        EXPECT_EQ(cardsIn(panel), QList<QQuickItem*>{popup.card()});
        EXPECT_EQ(phraseOf(popup.card()), QString::fromStdString(c.later.phrase));
        if (c.fullHeight) {
            EXPECT_EQ(panel.height(), static_cast<int>(maxPanelHeight()));
        }
    }

    // So does the lookup it came from being superseded.
    old = popup.card();
    reached.clear();
    // The last argument is asked whether the result is still wanted. It reads the flag by
    // reference, so the test can change the answer while the card is being made.
    popup.show(
        longLookup(1024, 2048), {}, {}, [] {}, [&wanted] { return wanted; });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(popup.isMakingCard());
    // Nothing else tells the controller: no new result and no close(). It has to notice by asking
    // again.
    wanted = false;
    turnEventLoop(200);
    EXPECT_FALSE(popup.isMakingCard());
    EXPECT_TRUE(reached.isEmpty());
    // Giving up the new card leaves the open one as it was, instead of closing the panel.
    EXPECT_EQ(popup.card(), old.data());
    EXPECT_EQ(cardsIn(panel), QList<QQuickItem*>{old.data()});
}

// Closing the panel (Esc, the close button, a click elsewhere) while a long card is being made
// drops that card too: nothing opens afterwards, whether a panel was open or not.
TEST_F(PopupViews, ClosingWhileALongCardIsMadeDropsIt) {
    int shownCount = 0;
    QObject::connect(&popup, &PopupController::panelShown, &popup, [&] { ++shownCount; });
    // Without an open panel there is only the card in the making to drop; with one there is a
    // visible card to close as well.
    for (const bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore ? "a panel open" : "no panel open");
        if (openBefore) {
            popup.show(soHoc(), {}, {}, [] {});
            shown();
        }
        // Opening the first card has already sent the signal once, and that must not be counted.
        shownCount = 0;
        popup.show(longLookup(1024), {}, {}, [] {});
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(popup.isMakingCard());
        popup.close();
        // The work stops within close() itself, before any further turn of the event loop.
        EXPECT_FALSE(popup.isMakingCard());
        turnEventLoop(300);
        EXPECT_EQ(shownCount, 0);
        EXPECT_EQ(popup.card(), nullptr);
        KeyablePanel* panel = popup.panel();
        // Either will do: no panel at all, or one that is not visible.
        EXPECT_TRUE(!panel || !panel->isVisible());
    }
}

TEST_F(PopupViews, AListThatFitsIsMeasuredAsItIsLaidOut) {
    PhraseLookup some;
    // Six rows with the same character and gloss, few enough that the list can lay out all of
    // them.
    for (int i = 0; i < 6; ++i) {
        some.phrase += "學";
        some.chars.push_back({"學", {"học"}, std::string("bắt chước, chịu nghe người ta dạy")});
    }
    popup.show(some, {}, {}, [] {});
    KeyablePanel& panel = shown();
    ASSERT_EQ(popup.lastMeasuredSizes().size(), 2u);
    // Every row exists here, unlike in a long list, so the height on screen can be compared with
    // the measured one.
    EXPECT_EQ(findItems(popup.card(), QStringLiteral("charRow")).size(), 6);
    // The copy that measured the rows is as tall as the card on screen, every row laid out.
    EXPECT_NEAR(popup.card()->implicitHeight(), popup.lastMeasuredSizes()[0].height(), 1.0);
    EXPECT_EQ(panel.height(), panelHeight(std::max(popup.lastMeasuredSizes()[0].height(),
                                                   popup.lastMeasuredSizes()[1].height())));
}

TEST_F(PopupViews, MeaningBlocksSitInsideThePaddingOfTheirView) {
    // Answers within the request itself, so the translation is already there when the click
    // returns.
    const auto answering = [](const QString&, TMService::Completion done) {
        done(TMService::Result::translated(QStringLiteral("toán học")));
    };
    struct Case {
        const char* name;
        PhraseLookup result;
        const char* open; // the button that opens the view, or null for the first view
        int openIndex;
        // The same distance on both sides. In the stroke panel two paddings of 18 add up to 36.
        qreal inset; // from the body column's edges to the block's paper
    };
    const std::vector<Case> cases{
        {"the meaning of one character", hoc(), nullptr, 0, 18},
        // The stroke panel's padding and the block's own.
        {"a gloss in the stroke panel", soHoc(), "strokeButton", 1, 36},
        {"a translation", soHoc(), "translateButton", 0, 18},
    };
    for (const Case& c : cases) {
        popup.show(c.result, {}, answering, [] {});
        shown();
        if (c.open) click(findItems(popup.card(), QString::fromLatin1(c.open)).value(c.openIndex));
        QQuickItem* box = item(QStringLiteral("meaningBox"));
        ASSERT_NE(box, nullptr) << c.name;
        // The box sits inside nested items, so its edges are brought into the card's coordinates
        // before they are compared.
        const QRectF r =
            box->mapRectToItem(popup.card(), QRectF(0, 0, box->width(), box->height()));
        // The body column starts 78 from the card's left edge and ends at its right edge. With an
        // inset of 18 the paper starts at 96, with 36 at 114; on a card 640 wide it ends at 622 or
        // 604.
        EXPECT_NEAR(r.left(), 78 + c.inset, 0.5) << c.name;
        EXPECT_NEAR(r.right(), popup.card()->width() - c.inset, 0.5) << c.name;
    }
}

TEST_F(PopupViews, FooterButtonsStandInOneLine) {
    popup.show(soHoc(), {}, {}, [] {});
    shown();
    // "＋ Học" and "✓ Đã thêm" take a glyph from another font, whose taller line must not move
    // their frame or their text.
    for (bool added : {false, true}) {
        // The second round measures the same card after its label has changed, not a new one.
        if (added) click(item(QStringLiteral("addToStudyButton")));
        std::vector<qreal> centres;
        std::vector<qreal> baselines;
        std::vector<qreal> heights;
        for (const char* name :
             {"copyAmButton", "translateButton", "addToStudyButton", "closeButton"}) {
            QQuickItem* button = item(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            // The text item inside the button, whose baseline can shift even where the frame stays
            // in place.
            auto* label = button->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(label, nullptr) << name;
            centres.push_back(
                button->mapToItem(popup.card(), QPointF(0, button->height() / 2)).y());
            // The offset is counted from the top of the label, so it is mapped to the card to make
            // the buttons comparable.
            baselines.push_back(
                label->mapToItem(popup.card(), QPointF(0, label->baselineOffset())).y());
            heights.push_back(button->height());
        }
        const std::string state = added ? " (added)" : "";
        // Each button is compared with the first, so small differences cannot add up along the
        // row.
        for (std::size_t i = 1; i < centres.size(); ++i) {
            EXPECT_NEAR(centres[i], centres[0], 0.5) << "centre of button " << i << state;
            EXPECT_NEAR(baselines[i], baselines[0], 0.5) << "baseline of button " << i << state;
        }
        // The framed three are alike: 8 above and below the serif's line.
        EXPECT_EQ(heights[1], heights[0]) << state;
        EXPECT_EQ(heights[2], heights[0]) << state;
    }
}
