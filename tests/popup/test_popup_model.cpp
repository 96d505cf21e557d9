/*
 * Exercises the popup's model on its own, with no window: each test builds a model over a sample
 * lookup, calls the methods a card would call, and reads back body, texts and state. Actions come
 * in as handlers, so a test sees what the model asks for by recording the calls, and a missing
 * handler stands for an action that is not offered. Translation is asynchronous here: the fake
 * keeps each completion until the test answers it, which lets a test act while a request is in
 * flight. The language object is shared by the tests, while models and translators are built
 * afresh.
 */
#include "popup/PopupModel.h"
#include "support/SampleLookups.h"

#include "platform/fake/FakeUserDefaults.h"
#include "ui/Localization.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <vector>

using vesko::CharReading;
using vesko::PhraseLookup;
using vesko::PopupModel;
using vesko::TMService;
using Body = PopupModel::Body;
using Kind = PopupModel::AIState::Kind;

using vesko::test::hoc;
using vesko::test::soHoc;

namespace {

// The cards' language, over defaults of the test's own.
vesko::FakeUserDefaults defaults;
// Holds on to defaults, which is declared first and so is built before it and destroyed after it.
vesko::Localization language{defaults};

// A translate action that records every request and answers when told to.
struct FakeTranslator {
    // Never shrinks, so its size is the number of requests made so far, answered or not.
    std::vector<QString> requests;
    // Only the unanswered requests, oldest first.
    std::vector<TMService::Completion> pending;

    // The returned handler points back at this object, so the translator must outlive every model
    // that may still call it.
    PopupModel::TranslateHandler handler() {
        return [this](const QString& text, TMService::Completion done) {
            requests.push_back(text);
            pending.push_back(std::move(done));
        };
    }
    // Answers the oldest open request. The completion leaves the queue before it runs, so a
    // request made from inside it would be appended to a queue that no longer holds the finished
    // one. A failed assertion here ends this helper, not the test that called it.
    void answer(TMService::Result r) {
        ASSERT_FALSE(pending.empty());
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(r));
    }
};

PopupModel::Handlers withTranslator(FakeTranslator& t) {
    PopupModel::Handlers h;
    h.onAITranslate = t.handler();
    return h;
}

// processEvents() does not wait for new events; the second pass handles those that the first one
// posted.
void turnEventLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST(PopupModel, DerivedTextsOfALookupAndOfAMessage) {
    PopupModel lookup(language, soHoc(), {}, true, std::nullopt);
    EXPECT_FALSE(lookup.isMessage());
    EXPECT_EQ(lookup.title(), QStringLiteral("Sác Học"));
    // The readings of a row are joined with a comma and a space, in the order of the lookup.
    EXPECT_EQ(lookup.chars().at(0).toMap().value("readingsText").toString(),
              QStringLiteral("sác, số, sổ, xúc"));
    EXPECT_FALSE(lookup.hasNghia());

    PhraseLookup none;
    none.phrase = "㐁";
    none.chars = {{"㐁", {}, std::nullopt}};
    PopupModel noReading(language, none, {}, true, std::nullopt);
    EXPECT_EQ(noReading.title(), QStringLiteral("㐁")); // no amString: the phrase itself
    EXPECT_FALSE(noReading.chars().at(0).toMap().value("hasReadings").toBool());

    // A lookup with a phrase but no characters is a message, and the phrase is its text.
    PopupModel message(language, PhraseLookup{"Không có chữ Hán trong vùng chọn.", {}, {}, {}}, {},
                       true, std::nullopt);
    EXPECT_TRUE(message.isMessage());
    EXPECT_EQ(message.phrase(), QStringLiteral("Không có chữ Hán trong vùng chọn."));
}

TEST(PopupModel, TranslationIsAskedOnceAndKeptWhenDone) {
    FakeTranslator t;
    PopupModel vm(language, soHoc(), withTranslator(t), true, std::nullopt);
    EXPECT_EQ(vm.ai().kind, Kind::idle);

    vm.toggleTranslation();
    EXPECT_EQ(vm.body(), Body::Translation);
    ASSERT_EQ(t.requests.size(), 1u);
    EXPECT_EQ(t.requests[0], QStringLiteral("數學"));
    EXPECT_EQ(vm.ai().kind, Kind::loading);

    // Away and back while the request is in flight: no second request.
    vm.toggleTranslation();
    EXPECT_EQ(vm.body(), Body::Rows);
    // Two toggles end on the rows again, so the reply below finds the translation hidden.
    vm.toggleTranslation();
    vm.toggleTranslation();
    EXPECT_EQ(t.requests.size(), 1u);

    // The reply arrives while the rows are shown and is there when the translation is.
    t.answer(TMService::Result::translated(QStringLiteral("toán học")));
    EXPECT_EQ(vm.ai(), PopupModel::AIState::done(QStringLiteral("toán học")));
    vm.toggleTranslation();
    EXPECT_EQ(vm.body(), Body::Translation);
    EXPECT_EQ(vm.aiText(), QStringLiteral("toán học"));
    vm.retry(); // not offered once done
    // Hiding and showing it once more takes the toggle's own path to a request, which must stay
    // quiet in the done state too.
    vm.toggleTranslation();
    vm.toggleTranslation();
    EXPECT_EQ(t.requests.size(), 1u);
    EXPECT_EQ(vm.aiStateName(), QStringLiteral("done"));
}

TEST(PopupModel, RetryAfterQueuedOrFailedSendsOneNewRequest) {
    for (const TMService::Result& reply :
         {TMService::Result::queued(), TMService::Result::failed()}) {
        FakeTranslator t;
        PopupModel vm(language, soHoc(), withTranslator(t), true, std::nullopt);
        vm.retry(); // idle: nothing to retry
        EXPECT_TRUE(t.requests.empty());

        vm.toggleTranslation();
        t.answer(reply);
        EXPECT_EQ(vm.ai().kind,
                  reply.kind == TMService::Result::Kind::queued ? Kind::queued : Kind::failed);

        vm.retry();
        EXPECT_EQ(vm.ai().kind, Kind::loading);
        // One request from the toggle and one from the retry.
        EXPECT_EQ(t.requests.size(), 2u);
        vm.retry(); // loading: nothing to retry
        EXPECT_EQ(t.requests.size(), 2u);

        // The first completion left the queue when it was answered, so this one answers the retry.
        t.answer(TMService::Result::translated(QStringLiteral("toán học")));
        EXPECT_EQ(vm.ai().kind, Kind::done);
    }
}

TEST(PopupModel, WithoutTranslateActionTheToggleDoesNothing) {
    PopupModel vm(language, soHoc(), {}, true, std::nullopt);
    vm.toggleTranslation();
    EXPECT_FALSE(vm.showTranslation());
    EXPECT_EQ(vm.body(), Body::Rows);
    // Asked for directly, past the toggle, the model must also stay idle: with no handler, nothing
    // could ever end a loading state.
    vm.fetchTranslation();
    EXPECT_EQ(vm.ai().kind, Kind::idle);
}

TEST(PopupModel, AddToStudyCallsItsActionOnce) {
    int calls = 0;
    PopupModel::Handlers h;
    h.onAddToStudy = [&calls] { ++calls; };
    PopupModel vm(language, soHoc(), h, true, std::nullopt);
    vm.addToStudy();
    vm.addToStudy();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(vm.addedToStudy());
    EXPECT_EQ(vm.texts().value("addAfter").toString(), QStringLiteral("✓ Đã thêm"));

    // With no action to call, the card must not claim that the word was added.
    PopupModel without(language, soHoc(), {}, true, std::nullopt);
    without.addToStudy();
    EXPECT_FALSE(without.addedToStudy());
}

TEST(PopupModel, EditsOneRowAtATime) {
    std::vector<std::pair<QString, QString>> saved;
    int activations = 0;
    PopupModel::Handlers h;
    h.onSaveReading = [&saved](const QString& c, const QString& text) {
        saved.emplace_back(c, text);
    };
    h.activate = [&activations] { ++activations; };
    PhraseLookup r = soHoc();
    r.phrase = "數學數";
    // Rows 0 and 2 now hold the same character, so only the row's index can tell which one is
    // being edited. push_back() copes with an element of its own vector even when it reallocates.
    r.chars.push_back(r.chars[0]); // 數 again

    PopupModel vm(language, r, h, true, std::nullopt);
    vm.beginEdit(2);
    EXPECT_EQ(vm.editingIndex(), 2);
    EXPECT_EQ(vm.draft(), QStringLiteral("sác, số, sổ, xúc"));
    // The panel is activated as editing begins, before the field asks for the focus.
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(vm.fieldFocused());
    turnEventLoop(); // the focus comes one turn later
    EXPECT_TRUE(vm.fieldFocused());

    vm.beginEdit(1); // the editor moves, the draft is replaced
    EXPECT_EQ(vm.editingIndex(), 1);
    EXPECT_EQ(vm.draft(), QStringLiteral("học"));

    vm.cancelEdit();
    EXPECT_FALSE(vm.editingIndex().has_value());
    EXPECT_EQ(vm.draft(), QStringLiteral("học")); // kept until the next edit
    EXPECT_TRUE(saved.empty());

    vm.beginEdit(0);
    vm.setDraft(QString()); // an emptied field is passed on as it is
    vm.commitEdit();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, QStringLiteral("數"));
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(saved[0].second, QString());
    EXPECT_FALSE(vm.editingIndex().has_value());

    vm.beginEdit(0);
    vm.setDraft(QStringLiteral(" số , sác "));
    vm.commitEdit();
    EXPECT_EQ(saved.back().second, QStringLiteral(" số , sác ")); // untrimmed

    // The translate toggle and the stroke button end editing without saving.
    FakeTranslator t;
    h.onAITranslate = t.handler();
    PopupModel other(language, r, h, true, std::nullopt);
    other.beginEdit(0);
    other.toggleTranslation();
    EXPECT_FALSE(other.editingIndex().has_value());
    other.toggleTranslation();
    other.beginEdit(0);
    other.openStroke(1);
    EXPECT_FALSE(other.editingIndex().has_value());
    // Still the two commits from above: neither way out of the editor added a third.
    EXPECT_EQ(saved.size(), 2u);
}

TEST(PopupModel, EditingARowWithoutReadingsStartsEmpty) {
    PhraseLookup r;
    r.phrase = "㐁";
    r.chars = {{"㐁", {}, std::nullopt}};
    PopupModel vm(language, r, {}, true, std::nullopt);
    // A draft left over from before must not show through just because the row has no text to
    // replace it with.
    vm.setDraft(QStringLiteral("stale"));
    vm.beginEdit(0);
    EXPECT_EQ(vm.draft(), QString());
}

TEST(PopupModel, StrokeIndexRules) {
    struct Case {
        const char* name;
        std::size_t chars;
        // Wider than the int of a row index: 1 << 40 cut to its low 32 bits would be 0, a valid
        // row, so the range has to be checked before narrowing.
        std::optional<std::int64_t> measureStroke;
        std::optional<int> openStroke;
        Body body;
        // -1 when no stroke panel is shown.
        int panelIndex;
    };
    const std::vector<Case> cases{
        {"first view", 2, std::nullopt, std::nullopt, Body::Rows, -1},
        {"measuring the first stroke panel", 2, 0, std::nullopt, Body::StrokePanel, 0},
        {"measure index past the end", 2, 2, std::nullopt, Body::Rows, -1},
        {"negative measure index", 2, -1, std::nullopt, Body::Rows, -1},
        {"huge measure index", 2, std::int64_t(1) << 40, std::nullopt, Body::Rows, -1},
        {"second row's stroke button", 2, std::nullopt, 1, Body::StrokePanel, 1},
        {"stroke index wins over measure index", 2, 0, 1, Body::StrokePanel, 1},
        {"stroke button of a row that does not exist", 2, std::nullopt, 5, Body::Rows, -1},
        {"one character, measured", 1, 0, std::nullopt, Body::StrokePanel, 0},
    };
    for (const Case& c : cases) {
        PhraseLookup r = soHoc();
        // Cuts the two sample characters to one where the case asks for it; the phrase stays as it
        // was.
        r.chars.resize(c.chars);
        PopupModel vm(language, r, {}, true, c.measureStroke);
        // Comes after construction, so a case with both values tests a click on a model that
        // already has a measure index.
        if (c.openStroke) vm.openStroke(*c.openStroke);
        EXPECT_EQ(vm.body(), c.body) << c.name;
        EXPECT_EQ(vm.strokePanelIndex(), c.panelIndex) << c.name;
    }
}

TEST(PopupModel, StrokePanelAndTranslationNeverShowTogether) {
    FakeTranslator t;
    PopupModel vm(language, soHoc(), withTranslator(t), true, std::nullopt);
    vm.openStroke(1);
    EXPECT_EQ(vm.body(), Body::StrokePanel);
    vm.toggleTranslation(); // from the stroke panel to the translation
    EXPECT_EQ(vm.body(), Body::Translation);
    // Cleared, not just hidden, or the next toggle would uncover the stroke panel again.
    EXPECT_FALSE(vm.strokeIndex().has_value());
    vm.toggleTranslation(); // back to the rows, not to the stroke panel
    EXPECT_EQ(vm.body(), Body::Rows);

    vm.toggleTranslation();
    vm.openStroke(0); // the stroke button leaves the translation
    EXPECT_FALSE(vm.showTranslation());
    // Back leads to the rows, although the translation was showing before the stroke panel opened.
    vm.backFromStroke();
    EXPECT_EQ(vm.body(), Body::Rows);
}

TEST(PopupModel, TextsFollowTheLanguageWhenBuilt) {
    PopupModel vm(language, hoc(), {}, true, std::nullopt);
    const struct {
        vesko::AppLanguage lang;
        const char* copy;
        const char* noReading;
    } cases[] = {{vesko::AppLanguage::vi, "Copy âm", "(thiếu âm)"},
                 {vesko::AppLanguage::zh, "複製讀音", "(缺音)"},
                 {vesko::AppLanguage::en, "Copy reading", "(no reading)"}};
    for (const auto& c : cases) {
        // The model already exists at this point: texts() looks the language up at each call
        // instead of keeping what it had at construction.
        language.setLang(c.lang);
        const QVariantMap t = vm.texts();
        EXPECT_EQ(t.value("copyAm").toString(), QString::fromUtf8(c.copy));
        EXPECT_EQ(t.value("noReading").toString(), QString::fromUtf8(c.noReading));
        EXPECT_EQ(t.value("addBefore").toString(), QStringLiteral("＋ Học")); // every language
    }
    // Later tests use the same object and expect Vietnamese texts.
    language.setLang(vesko::AppLanguage::vi);
}
