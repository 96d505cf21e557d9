#include "Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace vesko::text {
namespace {

// ICU indexes with int32_t: a text beyond 2 GiB is cut there (a split sequence reads as
// U+FFFD) rather than letting the length wrap negative.
int32_t icuLength(std::string_view s) {
    constexpr auto max = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::min(s.size(), max));
}

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), icuLength(s)));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// One character break iterator for the program's life: creating one is costly and all work
// happens on the main thread.
icu::BreakIterator* graphemeIterator() {
    static std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> bi(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) bi.reset();
        return bi;
    }();
    return it.get();
}

const icu::Normalizer2* nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// Calls f(start, end) for each cluster until it returns false. `f` must not use `bi` (or the
// shared iterator when `bi` is it).
template <typename F>
void forEachCluster(const icu::UnicodeString& u, F&& f,
                    icu::BreakIterator* bi = graphemeIterator()) {
    if (!bi) {
        // Without ICU data, fall back to one scalar per character.
        for (int32_t i = 0; i < u.length();) {
            int32_t start = i;
            i = u.moveIndex32(i, 1);
            if (!f(start, i)) return;
        }
        return;
    }
    bi->setText(u);
    int32_t start = bi->first();
    for (int32_t end = bi->next(); end != icu::BreakIterator::DONE; start = end, end = bi->next())
        if (!f(start, end)) return;
}

} // namespace

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    icu::UnicodeString u = fromUtf8(s);
    forEachCluster(u, [&](int32_t a, int32_t b) {
        std::string piece;
        u.tempSubStringBetween(a, b).toUTF8String(piece);
        out.push_back(std::move(piece));
        return true;
    });
    return out;
}

std::string firstCharacter(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    if (u.isEmpty()) return {};
    icu::BreakIterator* bi = graphemeIterator();
    int32_t end = u.moveIndex32(0, 1);
    if (bi) {
        bi->setText(u);
        bi->first();
        end = bi->next();
    }
    return toUtf8(u.tempSubStringBetween(0, end));
}

void forEachCharacter(std::string_view s, const std::function<bool(std::u32string_view)>& f) {
    icu::UnicodeString u = fromUtf8(s);
    // The caller's `f` may use the other text functions, which reset the shared iterator, so
    // this walk has its own.
    std::unique_ptr<icu::BreakIterator> own(graphemeIterator() ? graphemeIterator()->clone()
                                                               : nullptr);
    std::u32string cluster;
    forEachCluster(
        u,
        [&](int32_t a, int32_t b) {
            cluster.clear();
            for (int32_t i = a; i < b; i = u.moveIndex32(i, 1))
                cluster.push_back(static_cast<char32_t>(u.char32At(i)));
            return f(cluster);
        },
        own.get());
}

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    icu::UnicodeString u = fromUtf8(s);
    forEachCluster(u, [&](int32_t, int32_t) {
        ++n;
        return true;
    });
    return n;
}

std::vector<char32_t> scalars(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t len = icuLength(s);
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(p, i, len, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string fromScalars(const std::vector<char32_t>& cps) {
    icu::UnicodeString u;
    for (char32_t c : cps)
        u.append(static_cast<UChar32>(c));
    return toUtf8(u);
}

std::string nfc(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    const icu::Normalizer2* n = nfcNormalizer();
    if (!n) return toUtf8(u);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(u, status);
    return U_SUCCESS(status) ? toUtf8(out) : toUtf8(u);
}

bool equal(std::string_view a, std::string_view b) {
    return a == b || nfc(a) == nfc(b);
}

int compare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar-value order.
    std::string na = nfc(a), nb = nfc(b);
    return na.compare(nb) < 0 ? -1 : (na == nb ? 0 : 1);
}

std::string toLower(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string toUpper(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string upperFirst(std::string_view s) {
    std::string first = firstCharacter(s);
    if (first.empty()) return {};
    icu::UnicodeString u = fromUtf8(s);
    icu::UnicodeString head = fromUtf8(first);
    icu::UnicodeString rest = u.tempSubString(head.length());
    head.toUpper(icu::Locale::getRoot());
    return toUtf8(head) + toUtf8(rest);
}

std::string trim(std::string_view s, Trim what) {
    icu::UnicodeString u = fromUtf8(s);
    auto strip = [what](UChar32 c) {
        if (what == Trim::SpacesAndTabs) return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
        return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
    };
    int32_t start = 0, end = u.length();
    while (start < end && strip(u.char32At(start)))
        start = u.moveIndex32(start, 1);
    while (end > start) {
        int32_t prev = u.moveIndex32(end, -1);
        if (!strip(u.char32At(prev))) break;
        end = prev;
    }
    return toUtf8(u.tempSubStringBetween(start, end));
}

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    std::string piece;
    for (std::string& c : characters(s)) {
        if (equal(c, separator)) {
            if (!piece.empty()) out.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t len = icuLength(s);
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(p, i, len, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace vesko::text
