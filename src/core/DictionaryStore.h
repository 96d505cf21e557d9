#pragma once
// Read-only reader of the dictionary database: readings, reverse readings, glosses, full
// meanings and corpus frequencies. It never writes; a statement that fails yields an empty result.

#include "DictionaryError.h"
#include "Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesko {

class DictionaryStore {
public:
    // Opens `path` read-only, never creating it. Throws DictionaryError::cannotOpen.
    explicit DictionaryStore(const std::string& path);

    // Every reading of the character in preferred (row-id) order, untrimmed, duplicates kept.
    std::vector<std::string> lookupChar(std::string_view ch) const;
    // lookupChar of each character, in the same order, through one statement.
    std::vector<std::vector<std::string>> lookupChars(const std::vector<std::string>& chars) const;
    // The characters that have `am` as a reading (trimmed and lower-cased first), in row order.
    // An open oa, oe or uy syllable matches with its tone on either vowel (hòa, hoà).
    std::vector<std::string> lookupAm(std::string_view am) const;
    std::optional<std::string> charGloss(std::string_view ch) const;
    // charGloss of each character, in the same order, through one statement.
    std::vector<std::optional<std::string>>
    charGlosses(const std::vector<std::string>& chars) const;
    std::optional<std::string> charMeaning(std::string_view ch) const;
    // The character's corpus count, 0 when the corpus does not list it.
    std::int64_t corpusFreq(std::string_view ch) const;
    // The `limit` most frequent characters that have at least one reading; ties by text order.
    std::vector<std::string> topCharsByFreq(std::int64_t limit) const;

private:
    struct FreqEntry {
        std::string character; // as first stored, the form handed back to callers
        std::int64_t count = 0;
    };
    // Keyed by the NFC form, so canonically equivalent characters share one entry.
    using FreqMap = std::unordered_map<std::string, FreqEntry>;

    std::optional<std::string> kadrel(std::string_view ch, std::string_view column) const;
    static std::string kadrelSql(std::string_view column);
    static std::optional<std::string> kadrelValue(sql::Statement& st, std::string_view ch);
    const FreqMap& corpusFreqCache() const;

    sql::Connection db_;
    // Filled once on first use and kept for the life of the store (the table never changes).
    mutable std::optional<FreqMap> corpusFreqCache_;
};

} // namespace vesko
