/*
 * Compares the lookup result records field by field and derives two summaries from them: a display
 * line of readings and a test for a reverse lookup without candidates. Texts go through
 * text::equal rather than byte equality, and the sameText and sameList helpers extend that to
 * optional texts and to lists. Comparing a PhraseLookup or a ReverseLookup therefore descends
 * through its nested records.
 */
#include "LookupResult.h"

#include "Text.h"

#include <algorithm>
#include <type_traits>

namespace vesko {
namespace {

bool sameText(const std::string& a, const std::string& b) {
    return text::equal(a, b);
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both are present or both absent here, so an absent one means equal; testing it first guards
    // the dereferences.
    return !a || text::equal(*a, *b);
}

template <typename T> bool sameList(const std::vector<T>& a, const std::vector<T>& b) {
    // Plain == on strings would compare bytes; records bring their own operator==. With both end
    // iterators given, lists of different lengths are unequal.
    if constexpr (std::is_same_v<T, std::string>)
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const std::string& x, const std::string& y) { return sameText(x, y); });
    else
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

bool operator==(const CharReading& a, const CharReading& b) {
    return sameText(a.character, b.character) && sameList(a.readings, b.readings) &&
           sameText(a.gloss, b.gloss);
}

bool operator==(const PhraseLookup& a, const PhraseLookup& b) {
    return sameText(a.phrase, b.phrase) && sameList(a.chars, b.chars) &&
           sameText(a.nghia, b.nghia) && sameText(a.matchedSubphrase, b.matchedSubphrase);
}

bool operator==(const ReverseSyllable& a, const ReverseSyllable& b) {
    return sameText(a.am, b.am) && sameList(a.candidates, b.candidates);
}

bool operator==(const ReverseLookup& a, const ReverseLookup& b) {
    return sameText(a.query, b.query) && sameList(a.syllables, b.syllables);
}

std::string PhraseLookup::amString() const {
    std::string out;
    bool first = true;
    for (const CharReading& c : chars) {
        if (c.readings.empty()) continue;
        // The flag, not the position, decides the space: characters with no reading, "sác" and
        // "số" give "Sác Số" without a leading space.
        if (!first) out += ' ';
        first = false;
        out += text::upperFirst(c.readings.front());
    }
    return out;
}

bool ReverseLookup::hasNoMatch() const {
    return std::none_of(syllables.begin(), syllables.end(),
                        [](const ReverseSyllable& s) { return !s.candidates.empty(); });
}

} // namespace vesko
