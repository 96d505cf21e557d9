/*
 * Turns characters into readings, glosses and meaning, and syllables into ranked candidate
 * characters. analyze() fetches from the dictionary and the overrides in batches and merges them
 * by index: an override replaces the dictionary's readings, which otherwise pass through
 * withMedicalFirst(). reverse() works syllable by syllable, gathers the data of each candidate,
 * then sorts by corpus frequency with the MedicalSense score as tie-breaker. setReading() writes
 * to the same override store that analyze() reads.
 */
#include "LookupService.h"

#include "MedicalSense.h"
#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vesko {
namespace {

// The reading brought to the front for characters whose medical sense is the one wanted here.
// Keys are in NFC so a compatibility ideograph finds its unified form.
const std::string* medicalReading(const std::string& ch) {
    static const std::pair<std::string_view, std::string> table[] = {
        {"屬", "thuộc"},
        {"數", "sác"},
        {"惡", "ố"},
        {"差", "sái"},
    };
    std::string key = text::nfc(ch);
    for (const auto& [c, reading] : table)
        if (key == c) return &reading;
    // Null tells withMedicalFirst() to leave the order alone. A non-null result points into the
    // static table, so it stays valid after the return.
    return nullptr;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

LookupService::LookupService(std::shared_ptr<const DictionaryStore> dict,
                             std::shared_ptr<OverrideStore> overrides)
    : dict_(std::move(dict)), overrides_(std::move(overrides)) {}

std::vector<std::string> LookupService::withMedicalFirst(const std::string& ch,
                                                         std::vector<std::string> readings) {
    // Only reorders, never adds: a preferred reading missing from the list changes nothing. For 數
    // with "số", "sổ", "sác", the match is at index 2 and rotating the first three elements gives
    // "sác", "số", "sổ".
    if (const std::string* preferred = medicalReading(ch)) {
        std::string wanted = text::toLower(*preferred);
        auto it = std::find_if(readings.begin(), readings.end(), [&](const std::string& r) {
            return text::equal(text::toLower(r), wanted);
        });
        // Moved to the front with its own letters; the others keep their order.
        if (it != readings.end() && it != readings.begin())
            std::rotate(readings.begin(), it, it + 1);
    }
    return readings;
}

PhraseLookup LookupService::analyze(const std::vector<std::string>& chars) const {
    // Each table is read through one statement for all the characters: a long selection
    // costs its rows, not a statement per row.
    std::vector<std::vector<std::string>> readings = dict_->lookupChars(chars);
    std::vector<std::optional<std::string>> glosses = dict_->charGlosses(chars);
    // Stays empty when there is no override store; the size test in the loop then sends every
    // character to the dictionary's readings.
    std::vector<std::optional<std::vector<std::string>>> own;
    if (overrides_) own = overrides_->readings(chars);

    PhraseLookup result;
    result.chars.reserve(chars.size());
    // The readings and glosses are indexed without a size check, so both batch calls must return
    // one element per input character, in input order.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& ch = chars[i];
        result.phrase += ch;
        // An override is taken exactly in the user's order; the medical reordering applies to
        // dictionary readings only.
        std::vector<std::string> its = i < own.size() && own[i]
                                           ? std::move(*own[i])
                                           : withMedicalFirst(ch, std::move(readings[i]));
        result.chars.push_back(CharReading{ch, std::move(its), std::move(glosses[i])});
    }
    if (chars.size() == 1) {
        result.nghia = dict_->charMeaning(chars.front());
        result.matchedSubphrase = chars.front();
    }
    return result;
}

ReverseLookup LookupService::reverse(const std::vector<std::string>& syllables) const {
    ReverseLookup result;
    result.query = joined(syllables, " ");
    result.syllables.reserve(syllables.size());

    struct Ranked {
        CharReading reading;
        std::int64_t freq;
        std::int64_t score;
    };
    for (const std::string& syllable : syllables) {
        std::vector<Ranked> ranked;
        for (std::string& ch : dict_->lookupAm(syllable)) {
            // Candidates show the dictionary's readings as returned; neither overrides nor the
            // medical reordering take part here.
            std::vector<std::string> readings = dict_->lookupChar(ch);
            std::optional<std::string> gloss = dict_->charGloss(ch);
            std::int64_t freq = dict_->corpusFreq(ch);
            // The score needs the character and the gloss, so it is computed before both are moved
            // into the record below.
            std::int64_t score = MedicalSense::score(ch, gloss);
            ranked.push_back(Ranked{
                CharReading{std::move(ch), std::move(readings), std::move(gloss)}, freq, score});
        }
        // Stable: candidates equal in frequency and score keep the dictionary's order.
        std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
            // Frequency decides first, and the score counts only between equal frequencies:
            // frequency 50 with score 0 comes before frequency 40 with score 11, while at 40 each
            // the score 11 wins over 0.
            if (a.freq != b.freq) return a.freq > b.freq;
            return a.score > b.score;
        });
        // A syllable without candidates still gets its element, so the result matches the input
        // one to one and hasNoMatch() can inspect it.
        ReverseSyllable out{syllable, {}};
        out.candidates.reserve(ranked.size());
        for (Ranked& r : ranked)
            out.candidates.push_back(std::move(r.reading));
        result.syllables.push_back(std::move(out));
    }
    return result;
}

// Splits the edited text at commas and drops blank pieces: "sác, , số" becomes "sác" and "số".
// Text with nothing but blanks and commas gives an empty list, which is still passed on because
// the store takes it as a request to delete the override.
void LookupService::setReading(std::string_view editedText, std::string_view ch) {
    std::vector<std::string> readings;
    for (const std::string& piece : text::split(editedText, ",")) {
        std::string t = text::trim(piece, text::Trim::SpacesAndTabs);
        if (!t.empty()) readings.push_back(std::move(t));
    }
    // Without an override store there is nowhere to save, so the call ends with no effect.
    if (!overrides_) return;
    overrides_->setReadings(readings, ch);
}

} // namespace vesko
