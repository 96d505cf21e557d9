/*
 * Splits selected text into what can be looked up: single Hán characters, or lower-cased
 * Vietnamese syllables. Both functions walk the text by user-perceived character and judge the
 * scalars inside each one, and their callbacks return false to end the walk early. hanCharacters
 * skips what does not fit, while vietSyllables gives up on the whole text when it meets a number
 * or exceeds a limit.
 */
#include "HanTextParser.h"

#include "Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace vesko::HanTextParser {
namespace {

constexpr std::size_t kMaxSyllables = 60;
constexpr std::size_t kMaxSyllableLength = 8;
// A run this long cannot lower-case into one of kMaxSyllableLength characters, so collecting
// stops there instead of copying an arbitrarily long run.
constexpr std::size_t kRunCap = 64;

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isVietLetter(char32_t c) {
    // Ideographs are alphabetic in Unicode, so they are excluded by hand; a Hán character
    // therefore ends a syllable.
    return !isHan(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isNumeric(char32_t c) {
    // Wider than decimal digits: ½, Ⅳ and ideographs such as 三 have a numeric type too.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

std::vector<std::string> hanCharacters(std::string_view in, std::size_t limit) {
    std::vector<std::string> out;
    // Needed up front, because the callback tests the limit only after it may have added a
    // character.
    if (limit == 0) return out;
    std::vector<char32_t> scalars;
    text::forEachCharacter(in, [&](std::u32string_view cluster) {
        // all_of is true for an empty range, hence the separate empty test.
        if (!cluster.empty() && std::all_of(cluster.begin(), cluster.end(), isHan)) {
            scalars.assign(cluster.begin(), cluster.end());
            out.push_back(text::fromScalars(scalars));
        }
        return out.size() < limit;
    });
    return out;
}

std::optional<std::vector<std::string>> vietSyllables(std::string_view in) {
    std::vector<std::string> pieces;
    std::vector<char32_t> run;
    std::size_t runLength = 0; // characters in `run`
    bool none = false;

    // Ends the current run; false once the result can only be none.
    auto endRun = [&]() {
        if (runLength == 0) return true;
        std::string piece = text::toLower(text::fromScalars(run));
        run.clear();
        runLength = 0;
        // Measured after lower-casing and in characters, not bytes, so "nghiêng" counts as 7.
        if (text::characterCount(piece) > kMaxSyllableLength) return false;
        pieces.push_back(std::move(piece));
        return pieces.size() <= kMaxSyllables;
    };

    text::forEachCharacter(in, [&](std::u32string_view cluster) {
        if (cluster.empty()) return true;
        if (isWhiteSpace(cluster.front())) {
            none = !endRun();
        } else if (isNumeric(cluster.front())) {
            none = true;
        } else if (!std::all_of(cluster.begin(), cluster.end(), isVietLetter)) {
            // Punctuation separates like white space: "thiên-địa" gives "thiên" and "địa".
            none = !endRun();
        } else {
            run.insert(run.end(), cluster.begin(), cluster.end());
            none = ++runLength >= kRunCap;
        }
        return !none;
    });
    // The last run has no separator after it, so it is ended here, under the same limits.
    if (none || !endRun() || pieces.empty()) return std::nullopt;
    return pieces;
}

} // namespace vesko::HanTextParser
