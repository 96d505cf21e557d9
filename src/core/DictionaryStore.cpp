#include "DictionaryStore.h"

#include "Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vesko {
namespace {

sql::Connection openReadOnly(const std::string& path) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
    if (!db) throw DictionaryError::cannotOpen(error.empty() ? "unknown" : error);
    return std::move(*db);
}

constexpr std::string_view kReadingsSql = "SELECT am FROM han_viet WHERE char = ? ORDER BY rowid";

// The readings of one character through `st`, a prepared kReadingsSql.
std::vector<std::string> readingsOf(sql::Statement& st, std::string_view ch) {
    st.reset();
    st.bind(1, ch);
    std::vector<std::string> out;
    while (st.step())
        if (auto am = st.text(0)) out.push_back(std::move(*am));
    return out;
}

// True when `s` is exactly one code point whose NFC quick check is "yes": such a text is one
// character and already normalised.
bool isSingleNfcCodePoint(const std::string& s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    return c >= 0 && i == length && u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

bool isToneMark(char16_t c) {
    // grave, acute, tilde, hook above, dot below
    return c == 0x0300 || c == 0x0301 || c == 0x0303 || c == 0x0309 || c == 0x0323;
}

// The dictionary writes the tone of an open oa, oe or uy syllable on its last vowel (hoà, khoẻ,
// thuỷ); many writers and input methods put it on the first (hòa, khỏe, thủy). Both spell the
// same syllable, so a lower-cased reading in the other placement is moved to the dictionary's.
// A closed syllable has one placement only (hoàn), and in qu- the u belongs to the consonant
// (quỷ). The result is in NFC, as the dictionary's readings are.
std::string inDictionaryTonePlacement(const std::string& lowered) {
    std::string composed = text::nfc(lowered);
    // No syllable is this long; a longer text keeps its placement.
    constexpr std::size_t kLongestSyllable = 32;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (composed.size() > kLongestSyllable || U_FAILURE(status) || !nfd) return composed;

    icu::UnicodeString u = nfd->normalize(icu::UnicodeString::fromUTF8(composed), status);
    const int32_t n = u.length();
    if (U_FAILURE(status) || n < 3) return composed;
    const char16_t first = u[n - 3], tone = u[n - 2], last = u[n - 1];
    const bool oaOrOe = first == u'o' && (last == u'a' || last == u'e');
    const bool uy = first == u'u' && last == u'y' && (n == 3 || u[n - 4] != u'q');
    if (!isToneMark(tone) || !(oaOrOe || uy)) return composed;

    u.truncate(n - 2);
    u.append(last).append(tone);
    std::string moved;
    u.toUTF8String(moved);
    return text::nfc(moved);
}

} // namespace

DictionaryStore::DictionaryStore(const std::string& path) : db_(openReadOnly(path)) {
    // The file is a read-only resource that is replaced, never written in place, so the shared
    // lock can be kept once taken: every statement otherwise locks, checks for a hot journal and
    // re-reads the header, which is most of a lookup's cost. This reads nothing yet.
    db_.exec("PRAGMA locking_mode=EXCLUSIVE");
}

std::vector<std::string> DictionaryStore::lookupChar(std::string_view ch) const {
    sql::Statement st(db_, kReadingsSql);
    return readingsOf(st, ch);
}

std::vector<std::vector<std::string>>
DictionaryStore::lookupChars(const std::vector<std::string>& chars) const {
    // Preparing is most of the cost of one character's lookup: one statement serves them all.
    sql::Statement st(db_, kReadingsSql);
    std::vector<std::vector<std::string>> out;
    out.reserve(chars.size());
    for (const auto& ch : chars)
        out.push_back(readingsOf(st, ch));
    return out;
}

std::vector<std::string> DictionaryStore::lookupAm(std::string_view am) const {
    std::string key = text::toLower(text::trim(am, text::Trim::WhitespaceAndNewlines));
    if (key.empty()) return {};
    key = inDictionaryTonePlacement(key);
    std::vector<std::string> out;
    sql::Statement st(db_, "SELECT DISTINCT char FROM han_viet WHERE lower(am) = ? ORDER BY rowid");
    st.bind(1, std::string_view(key));
    while (st.step()) {
        auto ch = st.text(0);
        if (!ch || ch->empty()) continue;
        out.push_back(text::firstCharacter(*ch));
    }
    return out;
}

std::optional<std::string> DictionaryStore::charGloss(std::string_view ch) const {
    return kadrel(ch, "gloss");
}

std::optional<std::string> DictionaryStore::charMeaning(std::string_view ch) const {
    return kadrel(ch, "full");
}

std::vector<std::optional<std::string>>
DictionaryStore::charGlosses(const std::vector<std::string>& chars) const {
    sql::Statement st(db_, kadrelSql("gloss"));
    std::vector<std::optional<std::string>> out;
    out.reserve(chars.size());
    for (const auto& ch : chars)
        out.push_back(kadrelValue(st, ch));
    return out;
}

std::string DictionaryStore::kadrelSql(std::string_view column) {
    // `column` is one of the two fixed names above, never outside input.
    std::string sqlText = "SELECT ";
    sqlText += column;
    sqlText += " FROM kadrel WHERE char = ? LIMIT 1";
    return sqlText;
}

std::optional<std::string> DictionaryStore::kadrelValue(sql::Statement& st, std::string_view ch) {
    st.reset();
    st.bind(1, ch);
    if (!st.step()) return std::nullopt;
    auto value = st.text(0);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<std::string> DictionaryStore::kadrel(std::string_view ch,
                                                   std::string_view column) const {
    sql::Statement st(db_, kadrelSql(column));
    return kadrelValue(st, ch);
}

const DictionaryStore::FreqMap& DictionaryStore::corpusFreqCache() const {
    if (corpusFreqCache_) return *corpusFreqCache_;
    FreqMap map;
    sql::Statement st(db_, "SELECT char, n FROM corpus_freq");
    while (st.step()) {
        auto raw = st.text(0);
        if (!raw || raw->empty()) continue;
        std::int64_t n = st.int32(1);
        // Nearly every row is one code point that is already in NFC: it is its own first
        // character and its own key, and the grapheme and normalisation passes would only
        // copy it (they are most of the cost of filling the cache).
        const bool plain = isSingleNfcCodePoint(*raw);
        std::string ch = plain ? *raw : text::firstCharacter(*raw);
        std::string key = plain ? ch : text::nfc(ch);
        auto [it, inserted] = map.try_emplace(std::move(key), FreqEntry{ch, n});
        // A later row for the same character replaces the count; the key keeps its first form.
        if (!inserted) it->second.count = n;
    }
    corpusFreqCache_ = std::move(map);
    return *corpusFreqCache_;
}

std::int64_t DictionaryStore::corpusFreq(std::string_view ch) const {
    const FreqMap& cache = corpusFreqCache();
    auto it = cache.find(text::nfc(ch));
    return it == cache.end() ? 0 : it->second.count;
}

std::vector<std::string> DictionaryStore::topCharsByFreq(std::int64_t limit) const {
    std::vector<std::string> out;
    if (limit <= 0) return out;
    const FreqMap& cache = corpusFreqCache();

    // The NFC keys are what orders texts: UTF-8 byte order is scalar-value order.
    std::vector<const FreqMap::value_type*> sorted;
    sorted.reserve(cache.size());
    for (const auto& entry : cache)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        if (a->second.count != b->second.count) return a->second.count > b->second.count;
        return a->first < b->first;
    });

    sql::Statement readings(db_, kReadingsSql);
    for (const auto* entry : sorted) {
        if (static_cast<std::int64_t>(out.size()) >= limit) break;
        if (!readingsOf(readings, entry->second.character).empty())
            out.push_back(entry->second.character);
    }
    return out;
}

} // namespace vesko
