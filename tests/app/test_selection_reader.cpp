/*
 * Runs the selection reader against fake platform services on virtual time, so time-outs can be
 * checked to the millisecond without waiting. A Desk holds the fakes and the reader. A test
 * scripts on it what the front application, the highlight's owner and the modifier keys will do,
 * then calls readSelection, which turns the fake loop until a scheduled answer arrives or the time
 * runs out. The script must be in place before that call, because it blocks until the read is
 * over. Afterwards the tests compare the result, the counters of the fakes and the clipboard's
 * contents.
 */
#include "app/SelectionReader.h"

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePrimarySelection.h"
#include "platform/fake/FakeRunLoop.h"

#include "../support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesko {
namespace {

using namespace std::chrono_literals;

// One clipboard item in three formats, the image 8 + 2048 = 2056 bytes long. Each call builds an
// equal value, so a test can set it before a read and compare with a fresh one afterwards. Its
// text "before" is copied by no test, so a result taken from the old clipboard would show.
ClipboardSnapshot richContents() {
    return {{{"text/plain", "before"},
             {"text/html", "<b>before</b>"},
             {"image/png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2048, '\x7f')}}};
}

// A front application and the user's hands, scripted on virtual time. Nobody holds a highlight
// unless a test says so, so reads take the copy chord.
struct Desk {
    FakePrimarySelection primary;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    FakeModifierState modifiers;
    FakeRunLoop loop;
    // Declared after the fakes passed to it, so they are built before the reader and destroyed
    // after it.
    SelectionReader reader{primary, clipboard, keys, modifiers, loop};
    // Virtual time of the last copy chord. It starts at -1 because 0 ms is a real answer: with no
    // modifier held the chord goes out at once.
    std::chrono::milliseconds chordAt{-1};

    Desk() {
        // By default the chord is noted and nothing is copied, so a read on a plain Desk without a
        // highlight times out.
        keys.onCopyChord = [this] { chordAt = loop.elapsed(); };
    }
    // The front application answers the copy chord after `delay` with `contents`.
    void copiesAfter(std::chrono::milliseconds delay, ClipboardSnapshot contents) {
        // Replaces the constructor's handler, so it has to note chordAt itself. The delay counts
        // from the chord, not from the start of the read.
        keys.onCopyChord = [this, delay, contents] {
            chordAt = loop.elapsed();
            loop.schedule(delay, [this, contents] { clipboard.setContents(contents); });
        };
    }
    // An application holds a highlight and answers a request for it after `delay`; none: it
    // has no text form of it.
    void highlightAnswersAfter(std::chrono::milliseconds delay, std::optional<QString> text) {
        primary.owned = true;
        primary.onRequest = [this, delay, text] {
            // The answer goes through the loop, so it arrives while the reader waits and not
            // inside its request. The text is captured by value because this runs after the outer
            // handler has returned.
            loop.schedule(delay, [this, text] { primary.answer(text); });
        };
    }
};

TEST(SelectionReader, OutcomesAndTheClipboardRestoredOnEach) {
    // Exactly one of text and error is set in each row, and the checks below rely on it.
    struct Case {
        std::string name;
        std::optional<ClipboardSnapshot> copied; // none: the copy never happens
        std::optional<QString> text;
        std::optional<SelectionError> error;
    };
    // Characters outside ASCII and a final line break: the text must come back decoded from UTF-8
    // and untrimmed.
    const QString han = QString::fromUtf8("學生 漢字\n");
    const std::vector<Case> cases{
        {"text", ClipboardSnapshot{{{"text/plain", han.toUtf8()}}}, han, std::nullopt},
        {"rich text gives its plain form",
         ClipboardSnapshot{{{"text/html", "<i>x</i>"}, {"text/plain", "x"}}}, QString("x"),
         std::nullopt},
        {"only spaces are text", ClipboardSnapshot{{{"text/plain", "   "}}}, QString("   "),
         std::nullopt},
        {"image only", ClipboardSnapshot{{{"image/png", "\x89PNG"}}}, std::nullopt,
         SelectionError::noText},
        {"empty text", ClipboardSnapshot{{{"text/plain", ""}}}, std::nullopt,
         SelectionError::noText},
        {"nothing copied", std::nullopt, std::nullopt, SelectionError::timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        desk.clipboard.setContents(richContents());
        // Without a copy the Desk's own handler stays, which leads to timedOut.
        if (c.copied) desk.copiesAfter(30ms, *c.copied);

        const SelectionResult result = desk.reader.readSelection(0.6);

        // Must stop the test on a mismatch, since the branches below ask the result for its text
        // or its error according to the row.
        ASSERT_EQ(result.ok(), c.text.has_value());
        if (c.text)
            EXPECT_EQ(result.text(), *c.text);
        else
            EXPECT_EQ(result.error(), *c.error);
        EXPECT_EQ(desk.clipboard.contents(), richContents());
        // The contents alone would not show a restore when nothing was copied, as they never
        // changed. The count shows that the time-out restores too.
        EXPECT_EQ(desk.clipboard.restoreCount(), 1);
        EXPECT_EQ(desk.keys.copyChords, 1);
        EXPECT_FALSE(desk.reader.isReading());
    }
}

TEST(SelectionReader, ReturnsWithinOneStepOfTheCopyAndGivesUpAtTheTimeout) {
    Desk quick;
    quick.copiesAfter(35ms, {{{"text/plain", "x"}}});
    ASSERT_TRUE(quick.reader.readSelection(0.6).ok());
    EXPECT_GE(quick.loop.elapsed(), 35ms);
    // The reader looks once per 10 ms turn, so a copy at 35 ms has to be noticed by 45 ms at the
    // latest.
    EXPECT_LE(quick.loop.elapsed(), 45ms);

    Desk silent;
    EXPECT_EQ(silent.reader.readSelection(0.6).error(), SelectionError::timedOut);
    EXPECT_EQ(silent.loop.elapsed(), 600ms);
    // 600 ms in 60 turns: each wait is one step of 10 ms.
    EXPECT_EQ(silent.loop.turns(), 60);
}

// The snapshot taken before the read is empty, and restoring it must remove the copied "x" instead
// of being skipped as nothing to do.
TEST(SelectionReader, EmptyClipboardIsLeftClearedAgain) {
    Desk desk;
    desk.copiesAfter(20ms, {{{"text/plain", "x"}}});
    ASSERT_TRUE(desk.reader.readSelection(0.6).ok());
    EXPECT_TRUE(desk.clipboard.contents().empty());
    EXPECT_EQ(desk.clipboard.restoreCount(), 1);
}

TEST(SelectionReader, CopyWaitsForTheModifiersAtMostFourHundredMilliseconds) {
    struct Case {
        std::string name;
        std::chrono::milliseconds releasedAt; // of the option key
        std::chrono::milliseconds chordAt;
    };
    // A key released at 120 ms delays the chord to 120 ms. One held for 10 s delays it to 400 ms,
    // after which the chord is posted regardless.
    const std::vector<Case> cases{
        {"already released", 0ms, 0ms},
        {"released after 120 ms", 120ms, 120ms},
        {"still held", 10s, 400ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        // Asks the virtual clock on each call, so the key comes up by itself while the reader
        // turns the loop.
        desk.modifiers.held = [&desk, &c] {
            return desk.loop.elapsed() < c.releasedAt ? 0x800u : 0u;
        };
        // The result is of no interest: nothing is copied here, and only the moment of the chord
        // counts.
        desk.reader.readSelection(0.6);
        EXPECT_EQ(desk.chordAt, c.chordAt);
    }
}

TEST(SelectionReader, AReadStartedDuringAReadTouchesNothing) {
    Desk desk;
    desk.clipboard.setContents(richContents());
    std::optional<SelectionResult> nested;
    int restoresSeenByNested = -1;
    desk.copiesAfter(50ms, {{{"text/plain", "outer"}}});
    // Runs inside the outer read's loop at 20 ms, between the chord at 0 ms and the copy at 50 ms.
    // A nested read that posted a chord or restored the clipboard here would spoil the outer one.
    desk.loop.schedule(20ms, [&] {
        restoresSeenByNested = desk.clipboard.restoreCount();
        EXPECT_TRUE(desk.reader.isReading());
        nested = desk.reader.readSelection(0.6);
    });

    const SelectionResult outer = desk.reader.readSelection(0.6);

    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->error(), SelectionError::timedOut);
    ASSERT_TRUE(outer.ok());
    EXPECT_EQ(outer.text(), QString("outer"));
    EXPECT_EQ(desk.keys.copyChords, 1);
    // Zero proves that the nested read came before the outer one had restored; -1 would mean it
    // never ran.
    EXPECT_EQ(restoresSeenByNested, 0);
    EXPECT_EQ(desk.clipboard.restoreCount(), 1);
    EXPECT_EQ(desk.clipboard.contents(), richContents());
    EXPECT_FALSE(desk.reader.isReading());
}

TEST(SelectionReader, TheHighlightIsReadFirstAndTheCopyChordOnlyWithoutOne) {
    struct Case {
        std::string name;
        bool owned;
        std::optional<QString> highlighted; // the owner's answer; none: no text form
        QString result;
        int copyChords;
    };
    const QString han = QString::fromUtf8("學");
    const std::vector<Case> cases{
        {"highlighted text", true, han, han, 0},
        {"only spaces are text", true, QString("  "), QString("  "), 0},
        {"no owner", false, std::nullopt, QString("copied"), 1},
        {"owner without text", true, std::nullopt, QString("copied"), 1},
        {"empty highlight", true, QString(""), QString("copied"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        desk.clipboard.setContents(richContents());
        if (c.owned) desk.highlightAnswersAfter(20ms, c.highlighted);
        // The copy is scripted in every row, so a chord posted despite a usable highlight would be
        // counted.
        desk.copiesAfter(30ms, {{{"text/plain", "copied"}}});

        const SelectionResult result = desk.reader.readSelection(0.6);

        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.text(), c.result);
        // The highlight is asked for once even when nobody owns it; the answer decides whether the
        // chord follows.
        EXPECT_EQ(desk.primary.requests, 1);
        EXPECT_EQ(desk.keys.copyChords, c.copyChords);
        EXPECT_EQ(desk.clipboard.contents(), richContents());
        // Untouched, not merely put back, when the highlight answered.
        EXPECT_EQ(desk.clipboard.restoreCount(), c.copyChords);
        EXPECT_FALSE(desk.reader.isReading());
    }
}

TEST(SelectionReader, HighlightReturnsWithinOneStepOfTheAnswerAndGivesUpAtTheTimeout) {
    Desk quick;
    quick.highlightAnswersAfter(35ms, QString("x"));
    ASSERT_TRUE(quick.reader.readSelection(0.6).ok());
    EXPECT_GE(quick.loop.elapsed(), 35ms);
    EXPECT_LE(quick.loop.elapsed(), 45ms);

    // An owner that never answers is not bypassed with the copy chord.
    Desk hung;
    hung.clipboard.setContents(richContents());
    // Owned but with no onRequest handler, so the request stays open until the reader cancels it
    // at 600 ms.
    hung.primary.owned = true;
    EXPECT_EQ(hung.reader.readSelection(0.6).error(), SelectionError::timedOut);
    EXPECT_EQ(hung.loop.elapsed(), 600ms);
    EXPECT_EQ(hung.primary.cancels, 1);
    EXPECT_EQ(hung.keys.copyChords, 0);
    EXPECT_EQ(hung.clipboard.restoreCount(), 0);
    EXPECT_FALSE(hung.reader.isReading());

    // The copy after a highlight without text still gets the whole time-out.
    Desk late;
    late.highlightAnswersAfter(100ms, std::nullopt);
    late.copiesAfter(550ms, {{{"text/plain", "x"}}});
    // The empty answer comes at 100 ms and the copy at 100 + 550 = 650 ms. A time-out counted from
    // the start of the read would have ended at 600 ms.
    ASSERT_TRUE(late.reader.readSelection(0.6).ok());
    EXPECT_EQ(late.chordAt, 100ms);
}

// A chord that cannot be posted has no error of its own: the caller gets timedOut, and only the
// log tells the two apart.
TEST(SelectionReader, UnavailableSyntheticInputEndsTimedOut) {
    Desk desk;
    desk.clipboard.setContents(richContents());
    desk.keys.available = false;
    EXPECT_EQ(desk.reader.readSelection(0.6).error(), SelectionError::timedOut);
    EXPECT_EQ(desk.clipboard.contents(), richContents());
}

// With vesko.selection on, a read that gives nothing says why in as many lines as it has
// reasons; the clipboard's contents never appear. In a normal run it prints nothing.
TEST(SelectionReader, AFailedReadSaysWhyInVeskoSelection) {
    struct Case {
        std::string name;
        std::function<void(Desk&)> arrange;
        // The exact lines in order; an empty list means that the read must log nothing.
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"copied",
         [](Desk& d) {
             d.copiesAfter(30ms, {{{"text/plain", "secret"}}});
         },
         {}},
        {"nothing copied",
         [](Desk&) {},
         {"the clipboard did not change within 600 ms of the copy chord"}},
        {"image only",
         [](Desk& d) {
             d.copiesAfter(30ms, {{{"image/png", "\x89PNG"}}});
         },
         {"the copy changed the clipboard but left no text in it"}},
        {"highlight without an answer",
         [](Desk& d) { d.primary.owned = true; },
         {"the highlight's owner did not answer within 600 ms"}},
        {"no synthetic input",
         [](Desk& d) { d.keys.available = false; },
         {"the copy chord could not be posted",
          "the clipboard did not change within 600 ms of the copy chord"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        // The old clipboard holds "secret" in every row and the first row copies it as well, so
        // the search below covers contents from before and after the copy.
        desk.clipboard.setContents({{{"text/plain", "secret"}}});
        c.arrange(desk);
        test::LogCapture capture(QStringLiteral("vesko.selection=true"));
        desk.reader.readSelection(0.6);
        std::vector<std::string> texts;
        for (const auto& line : capture.lines("vesko.selection"))
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.lines) << capture.text();
        EXPECT_EQ(capture.text().find("secret"), std::string::npos);
    }

    if (!test::LogCapture::defaultsInForce()) return;
    Desk desk;
    test::LogCapture capture;
    // A failing read is used because a successful one logs nothing even with the category on.
    EXPECT_FALSE(desk.reader.readSelection(0.6).ok());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

} // namespace
} // namespace vesko
