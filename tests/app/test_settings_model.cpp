/*
 * Checks how the settings model records a new hot key. A test starts a recording, which installs a
 * monitor on the fake key source, then presses keys there; the model consumes them until one is
 * accepted or Escape cancels. An accepted combination becomes the model's combo, is passed to
 * onChange and ends the recording, while a refused one leaves a warning and the recording goes on.
 * The tests follow this through the model's state, the list of reported combinations and the
 * number of monitors installed.
 */
#include "app/SettingsModel.h"

#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeKeyMonitor.h"
#include "platform/fake/FakeUserDefaults.h"
#include "ui/Localization.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vesko;

namespace {

// Key position 2, which the test layout names "d", with the Alt bit 0x800. It is also the
// combination that restoreDefault sets.
constexpr HotkeyCombo optionD{2, 0x800};
// Vietnamese is the language in force when a test sets none.
const QString warningVi = QStringLiteral("Cần ít nhất 1 phím bổ trợ: Ctrl, Alt, Shift, Super");
const QString copyChordVi =
    QStringLiteral("Không dùng được Ctrl+C: Vesko gửi tổ hợp này để sao chép vùng chọn.");

// A model with all its services faked. The services are declared before the model because its
// constructor takes them, and defaults comes before loc for the same reason.
struct ModelFixture {
    explicit ModelFixture(HotkeyCombo initial = optionD)
        : model(initial, keys, layout, synthetic, loc) {
        // Names only positions 0 and 2, so the text of other keys has to come from somewhere other
        // than the layout.
        layout.characters = {{0, QStringLiteral("a")}, {2, QStringLiteral("d")}};
        // Keeps every report in order, repeats included, which tells a combination reported again
        // from one not reported at all.
        model.onChange = [this](const HotkeyCombo& combo) { reported.push_back(combo); };
    }

    FakeUserDefaults defaults;
    Localization loc{defaults};
    FakeKeyMonitor keys;
    FakeKeyboardLayout layout;
    FakeKeySynthesizer synthetic;
    SettingsModel model;
    std::vector<HotkeyCombo> reported;
};

struct RecordingCase {
    std::string name;
    HotkeyCombo initial;
    std::vector<KeyDown> keys;
    // Also gives the number of monitors expected: one while recording, none afterwards.
    bool stillRecording;
    HotkeyCombo combo;
    // What onChange received. It is empty when combo is just the initial value left in place.
    std::vector<HotkeyCombo> reported;
    std::optional<QString> warning;
};

// Lets the test framework print a row by its name in failure messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordingCase& c) {
    return out << c.name;
}

class Recording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, KeysWhileRecording) {
    const RecordingCase& c = GetParam();
    ModelFixture f(c.initial);
    f.model.changeShortcut();
    ASSERT_TRUE(f.model.recording());
    // Includes the key that ends the recording: it too must be consumed, or the application would
    // act on it.
    for (const KeyDown& key : c.keys)
        EXPECT_TRUE(f.keys.press(key)) << "every key is consumed while recording";

    EXPECT_EQ(f.model.recording(), c.stillRecording);
    EXPECT_EQ(f.keys.installed(), c.stillRecording ? 1 : 0);
    EXPECT_EQ(f.model.combo(), c.combo);
    EXPECT_EQ(f.reported, c.reported);
    EXPECT_EQ(f.model.warning(), c.warning);
}

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr HotkeyCombo shiftA{0, 0x200};

// The expected masks are sums of one bit per modifier: 0x1000 Control, 0x800 Alt, 0x200 Shift and
// 0x100 Meta, so all four give 0x1B00 and Control with Shift gives 0x1200. Key 53 is Escape, which
// cancels only when pressed without a modifier; with Alt it is recorded like another key. In rows
// with two keys the first is refused and the second shows what the recording does next.
INSTANTIATE_TEST_SUITE_P(
    SettingsModel, Recording,
    ::testing::Values(
        RecordingCase{
            "KeyWithoutModifierWarnsAndGoesOn", optionD, {{2, none}}, true, optionD, {}, warningVi},
        RecordingCase{"OptionDIsRecorded",
                      shiftA,
                      {{2, Qt::AltModifier}},
                      false,
                      optionD,
                      {optionD},
                      std::nullopt},
        RecordingCase{
            "EscapeEndsWithoutChange", optionD, {{53, none}}, false, optionD, {}, std::nullopt},
        RecordingCase{"OptionEscapeBecomesTheHotKey",
                      optionD,
                      {{53, Qt::AltModifier}},
                      false,
                      {53, 0x800},
                      {{53, 0x800}},
                      std::nullopt},
        // Caps Lock and Fn give Qt no modifier flag at all; keypad and group flags do not count.
        RecordingCase{"KeypadAndGroupFlagsAreNoModifier",
                      optionD,
                      {{2, Qt::KeypadModifier | Qt::GroupSwitchModifier}},
                      true,
                      optionD,
                      {},
                      warningVi},
        RecordingCase{"ShiftWithALetterIsAccepted",
                      optionD,
                      {{0, Qt::ShiftModifier}},
                      false,
                      shiftA,
                      {shiftA},
                      std::nullopt},
        RecordingCase{
            "AllFourModifiers",
            optionD,
            {{49, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier}},
            false,
            {49, 0x1B00},
            {{49, 0x1B00}},
            std::nullopt},
        RecordingCase{"TheComboInForceIsReportedAgain",
                      optionD,
                      {{2, Qt::AltModifier}},
                      false,
                      optionD,
                      {optionD},
                      std::nullopt},
        // The warning of an earlier key stays until a new recording or the default button.
        RecordingCase{"WarningOutlivesTheRecordingItPreceded",
                      optionD,
                      {{2, none}, {2, Qt::MetaModifier}},
                      false,
                      {2, 0x100},
                      {{2, 0x100}},
                      warningVi},
        RecordingCase{"EscapeAfterAWarningKeepsIt",
                      optionD,
                      {{2, none}, {53, none}},
                      false,
                      optionD,
                      {},
                      warningVi},
        // The copy chord the selection reader posts would press the hot key with every copy.
        RecordingCase{"CopyChordIsRefusedAndTheRecordingGoesOn",
                      optionD,
                      {{8, Qt::ControlModifier}},
                      true,
                      optionD,
                      {},
                      copyChordVi},
        RecordingCase{"ControlShiftCIsAnotherCombination",
                      optionD,
                      {{8, Qt::ControlModifier}, {8, Qt::ControlModifier | Qt::ShiftModifier}},
                      false,
                      {8, 0x1200},
                      {{8, 0x1200}},
                      copyChordVi},
        // A key outside the position table cannot become a hot key.
        RecordingCase{"UnknownKeyWithModifierIsIgnored",
                      optionD,
                      {{std::nullopt, Qt::AltModifier}},
                      true,
                      optionD,
                      {},
                      std::nullopt}),
    [](const ::testing::TestParamInfo<RecordingCase>& row) { return row.param.name; });

TEST(SettingsModel, KeysAfterTheRecordingReachTheApplication) {
    ModelFixture f;
    f.model.startRecording();
    // This press completes the recording and is still consumed. The same chord right after it is
    // passed on, because the monitor has been removed by then.
    EXPECT_TRUE(f.keys.press(2, Qt::AltModifier));
    EXPECT_FALSE(f.keys.press(2, Qt::AltModifier));
    EXPECT_FALSE(f.keys.press(2));
    EXPECT_EQ(f.reported.size(), 1u);
}

TEST(SettingsModel, ChangeButtonStartsAndCancels) {
    ModelFixture f;
    QSignalSpy recordingSpy(&f.model, &SettingsModel::recordingChanged);
    f.model.changeShortcut();
    f.model.changeShortcut();
    EXPECT_FALSE(f.model.recording());
    // One signal for the start and one for the cancel. The second call of changeShortcut removes
    // the monitor and reports nothing.
    EXPECT_EQ(recordingSpy.count(), 2);
    EXPECT_EQ(f.keys.installs, 1);
    EXPECT_EQ(f.keys.removals, 1);
    EXPECT_TRUE(f.reported.empty());
    EXPECT_FALSE(f.keys.press(2));
}

TEST(SettingsModel, StartingTwiceInstallsOneMonitor) {
    ModelFixture f;
    f.model.startRecording();
    // Unlike changeShortcut, which toggles, startRecording during a recording changes nothing. A
    // second monitor would be offered each key as well.
    f.model.startRecording();
    EXPECT_EQ(f.keys.installs, 1);
    EXPECT_EQ(f.keys.installed(), 1);
}

TEST(SettingsModel, NewRecordingClearsTheWarning) {
    ModelFixture f;
    f.model.startRecording();
    // A bare key sets the warning and leaves the recording running. Cancelling keeps the warning;
    // the next start clears it.
    f.keys.press(2);
    f.model.changeShortcut(); // cancel
    ASSERT_TRUE(f.model.hasWarning());
    f.model.changeShortcut();
    EXPECT_FALSE(f.model.hasWarning());
    EXPECT_TRUE(f.model.warningText().isEmpty());
}

TEST(SettingsModel, DefaultButtonWhileIdleReportsOptionDEvenWhenInForce) {
    ModelFixture f;
    QSignalSpy comboSpy(&f.model, &SettingsModel::comboChanged);
    f.model.restoreDefault();
    // onChange is called although the combination is the same, while comboChanged stays silent
    // because the value did not change.
    EXPECT_EQ(f.reported, std::vector<HotkeyCombo>{optionD});
    EXPECT_EQ(comboSpy.count(), 0);
    EXPECT_EQ(f.keys.installs, 0);

    // Setting a combination from outside is not reported to onChange: the list below holds only
    // the two calls of restoreDefault.
    f.model.setCombo({49, 0x1100});
    f.model.restoreDefault();
    EXPECT_EQ(f.model.combo(), optionD);
    EXPECT_EQ(f.reported, (std::vector<HotkeyCombo>{optionD, optionD}));
}

TEST(SettingsModel, DefaultButtonWhileRecordingEndsItAndClearsTheWarning) {
    // Starts from a combination other than the default, so that the return to Alt+D shows in combo
    // as well as in the report.
    ModelFixture f({49, 0x1100});
    f.model.changeShortcut();
    f.keys.press(2);
    ASSERT_TRUE(f.model.hasWarning());
    f.model.restoreDefault();
    EXPECT_FALSE(f.model.recording());
    EXPECT_FALSE(f.model.hasWarning());
    EXPECT_EQ(f.keys.installed(), 0);
    EXPECT_EQ(f.model.combo(), optionD);
    EXPECT_EQ(f.reported, std::vector<HotkeyCombo>{optionD});
}

TEST(SettingsModel, RecordingWithoutMonitorShowsAndCancels) {
    ModelFixture f;
    // With no monitor to be had, the model still shows that it is recording. Keys pass it by, and
    // the change button must be able to end that state.
    f.keys.available = false;
    f.model.changeShortcut();
    EXPECT_TRUE(f.model.recording());
    EXPECT_FALSE(f.keys.press(2, Qt::AltModifier));
    f.model.changeShortcut();
    EXPECT_FALSE(f.model.recording());
    EXPECT_TRUE(f.reported.empty());
}

TEST(SettingsModel, WarningTakesTheLanguageOfTheKeyPress) {
    ModelFixture f;
    f.loc.setLang(AppLanguage::en);
    f.model.startRecording();
    f.keys.press(2);
    const QString warningEn = QStringLiteral("Need at least one modifier: Ctrl, Alt, Shift, Super");
    EXPECT_EQ(f.model.warningText(), warningEn);
    // The text was composed when the key was pressed, so a change of language leaves it as it
    // stands. The next refused key composes it anew in Chinese.
    f.loc.setLang(AppLanguage::zh);
    EXPECT_EQ(f.model.warningText(), warningEn);
    f.keys.press(3);
    EXPECT_EQ(f.model.warningText(), QStringLiteral("需至少一個輔助鍵：Ctrl、Alt、Shift、Super"));
}

TEST(SettingsModel, ComboTextIsModifierNamesThenKeyName) {
    ModelFixture f;
    // The layout gives a lower-case "d", and the text shows it in upper case.
    EXPECT_EQ(f.model.comboText(), QStringLiteral("Alt+D"));
    QSignalSpy comboSpy(&f.model, &SettingsModel::comboChanged);
    f.model.setCombo({49, 0x1100});
    // 0x1100 is Control 0x1000 plus Super 0x100. Key 49 is shown as Space although the test layout
    // has no entry for it.
    EXPECT_EQ(f.model.comboText(), QStringLiteral("Ctrl+Super+Space"));
    f.model.setCombo({50, 0x1A00});
    // 0x1A00 is Control, Alt and Shift, named in that order whatever the size of their bits. A key
    // without a name falls back to its number, here Key50.
    EXPECT_EQ(f.model.comboText(), QStringLiteral("Ctrl+Alt+Shift+Key50"));
    EXPECT_EQ(comboSpy.count(), 2);
}

TEST(SettingsModel, TheRefusedChordIsTheOneOfTheLayoutInForce) {
    ModelFixture f;
    // The model takes the refused key from the synthesizer, so with this layout Control with 34 is
    // refused and Control with 8, refused in the other tests, is accepted.
    f.synthetic.copyKeyCode = 34; // Dvorak types "c" on the I position
    f.model.changeShortcut();
    f.keys.press({34, Qt::ControlModifier});
    EXPECT_TRUE(f.model.recording());
    EXPECT_TRUE(f.reported.empty());
    f.keys.press({8, Qt::ControlModifier}); // types "j" there
    EXPECT_FALSE(f.model.recording());
    EXPECT_EQ(f.reported, (std::vector<HotkeyCombo>{{8, 0x1000}}));
}

TEST(SettingsModel, CopyChordWarningInEachLanguage) {
    const std::pair<AppLanguage, QString> rows[] = {
        {AppLanguage::vi, copyChordVi},
        {AppLanguage::zh, QStringLiteral("不能使用 Ctrl+C：Vesko 用這組按鍵複製選取範圍。")},
        {AppLanguage::en,
         QStringLiteral("Ctrl+C can't be used: Vesko sends it to copy the selection.")},
    };
    for (const auto& [language, text] : rows) {
        // A new fixture for each language, with the language set before the press, since the
        // warning keeps the language of that moment.
        ModelFixture f;
        f.loc.setLang(language);
        f.model.changeShortcut();
        f.keys.press({8, Qt::ControlModifier});
        EXPECT_EQ(f.model.warning(), text);
    }
}

TEST(SettingsModel, DestroyingTheModelRemovesItsMonitor) {
    FakeUserDefaults defaults;
    Localization loc(defaults);
    FakeKeyMonitor keys;
    FakeKeyboardLayout layout;
    FakeKeySynthesizer synthetic;
    {
        // Built in a block of its own so that it is destroyed in the middle of a recording while
        // the fakes live on.
        SettingsModel model(optionD, keys, layout, synthetic, loc);
        model.startRecording();
        ASSERT_EQ(keys.installed(), 1);
    }
    EXPECT_EQ(keys.installed(), 0);
    // With the monitor gone the press is not consumed, and no callback runs into the destroyed
    // model.
    EXPECT_FALSE(keys.press(2));
}

} // namespace
