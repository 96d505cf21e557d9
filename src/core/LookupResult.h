#pragma once
// The value records that carry lookup results from the lookup service to the panels and the
// study deck. Texts are UTF-8; equality compares texts by canonical equivalence.

#include <optional>
#include <string>
#include <vector>

namespace vesko {

struct CharReading {
    // One character (extended grapheme cluster): the character looked up, or a reverse candidate.
    std::string character;
    // Sino-Vietnamese readings, preferred first; empty when nothing knows the character.
    std::vector<std::string> readings;
    // The dictionary's short gloss; absent when it has none or an empty one.
    std::optional<std::string> gloss;

    friend bool operator==(const CharReading& a, const CharReading& b);
};

struct PhraseLookup {
    // The looked-up characters concatenated, or, when `chars` is empty, a status message.
    std::string phrase;
    // One element per input character, in input order, repeats kept.
    std::vector<CharReading> chars;
    // The full dictionary meaning; only for a one-character lookup.
    std::optional<std::string> nghia;
    // The character itself for a one-character lookup.
    std::optional<std::string> matchedSubphrase;

    // The first reading of every character that has one, first letter upper-cased, joined by
    // single spaces.
    std::string amString() const;

    friend bool operator==(const PhraseLookup& a, const PhraseLookup& b);
};

struct ReverseSyllable {
    // The syllable as it was handed to the reverse lookup.
    std::string am;
    // Characters with this reading, ranked.
    std::vector<CharReading> candidates;

    friend bool operator==(const ReverseSyllable& a, const ReverseSyllable& b);
};

struct ReverseLookup {
    // The syllables joined by single spaces.
    std::string query;
    std::vector<ReverseSyllable> syllables;

    // True when no syllable has a candidate (also when there are no syllables).
    bool hasNoMatch() const;

    friend bool operator==(const ReverseLookup& a, const ReverseLookup& b);
};

} // namespace vesko
