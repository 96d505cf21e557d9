// The parser and the lookups take whatever the user selected: random and hostile texts must
// neither crash nor read out of bounds (run this under the sanitizer build), and every result
// keeps its shape.

#include "Fixtures.h"
#include "core/HanTextParser.h"
#include "core/LookupService.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace vesko;
using vesko::fixtures::TempDir;

namespace {

// Pieces that stress grapheme breaking, normalisation, case mapping and UTF-8 decoding.
const std::vector<std::string>& hostilePieces() {
    // The list is built once, on the first call. The NUL piece is made with std::string(1, '\0')
    // because a plain literal would end at the NUL and add nothing. The pieces after it are not
    // valid UTF-8.
    static const std::vector<std::string> pieces = {
        "數",
        "學",
        "清",
        "\U00020000",
        "\uF969",
        "\u2F00",
        "\uFE00",
        "\U000E0100",
        "a",
        "Đ",
        "ß",
        "İ",
        "ǅ",
        "ﬃ",
        "học",
        "thanh",
        "TƯ",
        " ",
        "\t",
        "\n",
        "\r\n",
        "\u3000",
        "\u0301",
        "\u0323\u0302",
        "\u200D",
        "\u200B",
        "\uFEFF",
        "\u202E",
        "😀",
        "👩‍👩‍👧",
        "🇻🇳",
        "🏽",
        "1",
        "½",
        "①",
        ",",
        "-",
        "'",
        "\"",
        "%",
        "?",
        "_",
        "\\",
        ";",
        "--",
        "' OR 1=1 --",
        "'); DROP TABLE han_viet; --",
        std::string(1, '\0'),
        "\xFF",
        "\xC0\x80",
        "\xED\xA0\x80",
        "\xE5\xAD",
        "\xF4\x90\x80\x80",
        "\x80\x80",
        "\xF0\x9F\x98",
    };
    return pieces;
}

// Joins between 0 and maxPieces pieces, both ends included, so an empty text is possible. About
// one in eight is a single random byte, which can also break up the sequence of a neighbouring
// piece.
std::string randomText(std::mt19937& rng, std::size_t maxPieces) {
    const auto& pieces = hostilePieces();
    std::uniform_int_distribution<std::size_t> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    // n is drawn once, in the initialiser. Calling count in the condition would draw a new length
    // on each pass.
    for (std::size_t i = 0, n = count(rng); i < n; ++i) {
        if (rng() % 8 == 0)
            s += static_cast<char>(byte(rng)); // raw byte, often invalid UTF-8
        else
            s += pieces[pick(rng)];
    }
    return s;
}

// Checks the rules that hold for whatever the parser returns, without knowing the right answer for
// a random text.
void expectWellFormedParse(const std::string& in) {
    for (const std::string& c : HanTextParser::hanCharacters(in)) {
        EXPECT_TRUE(text::isValidUtf8(c));
        EXPECT_EQ(text::characterCount(c), 1u);
    }
    // A text without usable syllables gives nullopt, so a list that is present must hold at least
    // one and at most 60.
    if (auto syllables = HanTextParser::vietSyllables(in)) {
        EXPECT_FALSE(syllables->empty());
        EXPECT_LE(syllables->size(), 60u);
        for (const std::string& s : *syllables) {
            EXPECT_TRUE(text::isValidUtf8(s));
            EXPECT_GE(text::characterCount(s), 1u);
            EXPECT_LE(text::characterCount(s), 8u);
            // Lower-casing a syllable again must change nothing, including for letters with
            // unusual case mappings such as İ and ǅ.
            EXPECT_EQ(s, text::toLower(s));
        }
    }
}

} // namespace

TEST(HostileInput, RandomTextsThroughParserAndLookups) {
    TempDir dir;
    auto dict = std::make_shared<DictionaryStore>(fixtures::realDictPath());
    auto overrides = std::make_shared<OverrideStore>(dir.file("overrides.sqlite"));
    LookupService service(dict, overrides);

    // The fixed seed repeats the same texts on each run with one standard library. Another library
    // may turn the same seed into different texts, since the standard leaves the distributions'
    // algorithms open.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 1500; ++i) {
        std::string in = randomText(rng, 40);
        SCOPED_TRACE(i);
        expectWellFormedParse(in);

        std::vector<std::string> han = HanTextParser::hanCharacters(in);
        PhraseLookup p = service.analyze(han);
        EXPECT_EQ(p.chars.size(), han.size());
        // A meaning may accompany only a single character; with none or several, nghia must be
        // empty.
        EXPECT_EQ(p.nghia.has_value() && han.size() != 1, false);
        (void)p.amString();

        // The lookups also take texts the parser would never hand them.
        std::vector<std::string> raw = {in, randomText(rng, 3), ""};
        // Each entry gets its own row, even when it is empty or not a character at all, so results
        // stay aligned with the input by index.
        EXPECT_EQ(service.analyze(raw).chars.size(), 3u);
        ReverseLookup r = service.reverse(raw);
        EXPECT_EQ(r.syllables.size(), 3u);
        if (auto syllables = HanTextParser::vietSyllables(in)) {
            EXPECT_EQ(service.reverse(*syllables).syllables.size(), syllables->size());
        }

        // Saving hostile readings stores them as data, never as SQL.
        if (i % 10 == 0) {
            service.setReading(in, "數");
            // A text of nothing but commas and blanks clears the override, so finding no stored
            // list is a valid outcome here.
            if (auto own = overrides->readings("數")) {
                for (const std::string& reading : *own)
                    EXPECT_FALSE(reading.empty());
            }
        }
    }
    // The dictionary is untouched by any of it.
    EXPECT_EQ(dict->lookupChar("學"), (std::vector<std::string>{"học"}));
}

TEST(HostileInput, TenMegabyteTexts) {
    constexpr std::size_t kSize = 10 * 1024 * 1024;
    // Appends whole units until the text reaches kSize, so a unit is never cut in half. The text
    // can overshoot by less than one unit, which the extra reserve covers.
    auto fill = [&](const std::string& unit) {
        std::string s;
        s.reserve(kSize + unit.size());
        while (s.size() < kSize)
            s += unit;
        return s;
    };

    std::string han = fill("漢字, ");
    // The unit takes 8 bytes (3 + 3 + 1 + 1), so 10485760 bytes hold 1310720 units and 2621440
    // ideographs.
    EXPECT_EQ(HanTextParser::hanCharacters(han).size(),
              2 * (han.size() / std::string("漢字, ").size()));
    EXPECT_FALSE(HanTextParser::vietSyllables(han));

    // The units fail as syllables for different reasons: the run of "a" is one syllable far over 8
    // letters, "tư " repeats past 60 syllables, and the others contain no letters.
    for (const std::string& unit :
         {std::string("\u0301"), std::string("a"), std::string("tư "), std::string("\xFF\xC0"),
          std::string("👩‍👩‍👧"), std::string("\xE5\xAD")}) {
        std::string big = fill(unit);
        EXPECT_TRUE(HanTextParser::hanCharacters(big).empty());
        EXPECT_FALSE(HanTextParser::vietSyllables(big));
    }

    // A 10 MB "character" and a 10 MB syllable handed straight to the lookups.
    auto dict = std::make_shared<DictionaryStore>(fixtures::realDictPath());
    // The override store is optional; with a null one the service answers from the dictionary
    // alone.
    LookupService service(dict, nullptr);
    std::string marks = fill("\u0301");
    PhraseLookup p = service.analyze({marks});
    ASSERT_EQ(p.chars.size(), 1u);
    EXPECT_TRUE(p.chars[0].readings.empty());
    EXPECT_TRUE(service.reverse({fill("a")}).hasNoMatch());
}
