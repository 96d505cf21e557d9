/*
 * Pins down how the interface language is chosen, kept and announced, with a fake settings store
 * standing in for the real one. A raw code such as "zh" is parsed strictly into a language, and a
 * Localization built over the store takes its language from the "app.language" key. Setting a
 * language writes that key before the listener runs, so a second Localization over the same store
 * starts with it.
 */
#include "ui/Localization.h"

#include "platform/fake/FakeUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko {
namespace {

TEST(AppLanguage, RawValuesExactly) {
    EXPECT_EQ(appLanguageFromRaw(u"vi"), AppLanguage::vi);
    EXPECT_EQ(appLanguageFromRaw(u"zh"), AppLanguage::zh);
    EXPECT_EQ(appLanguageFromRaw(u"en"), AppLanguage::en);
    // Matching is exact: a different case, a leading space or a region suffix gives nullopt, not
    // the nearest language.
    for (const char16_t* bad : {u"EN", u"fr", u"", u" en", u"zh-TW"})
        EXPECT_EQ(appLanguageFromRaw(bad), std::nullopt);
    for (AppLanguage language : allAppLanguages)
        EXPECT_EQ(appLanguageFromRaw(rawValue(language)), language);
    EXPECT_EQ(allAppLanguages[0], AppLanguage::vi);
    EXPECT_EQ(allAppLanguages[1], AppLanguage::zh);
    EXPECT_EQ(allAppLanguages[2], AppLanguage::en);
}

TEST(Localization, StoredValueDecidesTheLanguage) {
    struct Case {
        std::optional<QVariant> stored;
        AppLanguage expected;
    };
    // With nothing stored, an unknown code or a value that isn't text, such as the number 7, the
    // language falls back to Vietnamese.
    const Case cases[] = {
        {std::nullopt, AppLanguage::vi},   {QVariant("vi"), AppLanguage::vi},
        {QVariant("zh"), AppLanguage::zh}, {QVariant("en"), AppLanguage::en},
        {QVariant("fr"), AppLanguage::vi}, {QVariant("EN"), AppLanguage::vi},
        {QVariant(7), AppLanguage::vi},
    };
    for (const Case& c : cases) {
        FakeUserDefaults defaults;
        if (c.stored) defaults.setRaw("app.language", *c.stored);
        Localization localization(defaults);
        EXPECT_EQ(localization.lang(), c.expected)
            << (c.stored ? c.stored->toString().toStdString() : std::string("nothing"));
    }
}

TEST(Localization, EveryAssignmentStoresNotifiesAndCallsTheListener) {
    FakeUserDefaults defaults;
    Localization localization(defaults);
    int notified = 0;
    std::vector<std::string> heard;
    QObject::connect(&localization, &Localization::langChanged, [&] { ++notified; });
    localization.onChange = [&] {
        // The listener sees the new language already stored.
        heard.push_back(defaults.string("app.language").value_or("?").toStdString());
    };

    localization.setLang(AppLanguage::zh);
    // Repeating the current language still counts as an assignment, so these four calls give three
    // notifications: zh, zh and en.
    localization.setLang(AppLanguage::zh);
    localization.setLangRaw("en");
    localization.setLangRaw("fr"); // not a language: ignored

    EXPECT_EQ(localization.lang(), AppLanguage::en);
    EXPECT_EQ(localization.property("lang").toString(), QString("en"));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"zh", "zh", "en"}));
    // The next start reads it back.
    Localization nextLaunch(defaults);
    EXPECT_EQ(nextLaunch.lang(), AppLanguage::en);
}

TEST(Localization, PicksTheLiteralOfTheCurrentLanguage) {
    FakeUserDefaults defaults;
    Localization localization(defaults);
    // The literals go in the order Vietnamese, Chinese, English; swapping two would show the wrong
    // language without a compile error.
    const LocalizedText lookUp{"Tra cứu", "查詢", "Look up"};
    EXPECT_EQ(localization.text(lookUp), QString("Tra cứu"));
    localization.setLang(AppLanguage::zh);
    EXPECT_EQ(localization.text(lookUp), QString("查詢"));
    localization.setLang(AppLanguage::en);
    EXPECT_EQ(localization.text("Cài đặt", "設定", "Settings"), QString("Settings"));
}

} // namespace
} // namespace vesko
