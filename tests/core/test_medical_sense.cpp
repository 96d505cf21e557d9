#include "core/MedicalSense.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesko;

TEST(MedicalSense, ScoresVocabularyFormsAndGlosses) {
    struct Case {
        std::string ch;
        std::optional<std::string> gloss;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"數", std::nullopt, 10}, // traditional form
        {"数", std::nullopt, 9},  // simplified: in both sets
        {"數", std::string("mạch đập nhanh"), 11},
        {"数", std::string("Mạch"), 10}, // upper case matches after lower-casing
        {"字", std::nullopt, 0},
        {"字", std::string("chữ, lối viết khác của ..."), -1},
        {"字", std::string("LỐI VIẾT KHÁC"), -1},
        {"字", std::string("bệnh"), 1},
        {"字", std::string("giản thể; chữa bệnh"), 0},
        {"字", std::string("tàu thuyền"), 1}, // plain substring: "tà" inside a word
        {"字", std::string(""), 0},
        {"字", std::string("be\u0302\u0323nh"), 1}, // decomposed gloss, canonically "bệnh"
        {"\uF969", std::nullopt, 10},               // compatibility form of 數
        {"a", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MedicalSense::score(c.ch, c.gloss), c.expected)
            << c.ch << " / " << c.gloss.value_or("(none)");
}

// The tables hold 233 medical characters of which 59 are simplified forms: count them through
// the scores of every unified ideograph of the basic and Extension A blocks.
TEST(MedicalSense, TablesHoldTheirFullVocabulary) {
    std::set<std::string> medical, simplified;
    for (char32_t c = 0x3400; c <= 0x9FFF; ++c) {
        std::string ch = text::fromScalars({c});
        std::int64_t s = MedicalSense::score(ch, std::nullopt);
        if (s == 10) medical.insert(ch);
        if (s == 9) simplified.insert(ch);
        if (s != 0 && s != 9 && s != 10) ADD_FAILURE() << ch << " scored " << s;
    }
    EXPECT_EQ(medical.size() + simplified.size(), 233u);
    EXPECT_EQ(simplified.size(), 59u);
    for (const char* c : {"風", "风", "煦", "疰", "募", "芤", "溫", "温", "虛", "虚"})
        EXPECT_TRUE(medical.count(c) || simplified.count(c)) << c;
}
