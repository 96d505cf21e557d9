// Feeds arbitrary bytes to the selection parser. Besides the sanitizers' checks, the results
// must keep their shape: one valid character per Hán element, and bounded lower-case syllables.

#include "core/HanTextParser.h"
#include "core/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    for (const std::string& c : vesko::HanTextParser::hanCharacters(in)) {
        check(vesko::text::isValidUtf8(c));
        check(vesko::text::characterCount(c) == 1);
        for (char32_t s : vesko::text::scalars(c))
            check((s >= 0x4E00 && s <= 0x9FFF) || (s >= 0x3400 && s <= 0x4DBF) ||
                  (s >= 0x20000 && s <= 0x2A6DF) || (s >= 0xF900 && s <= 0xFAFF));
    }

    if (auto syllables = vesko::HanTextParser::vietSyllables(in)) {
        check(!syllables->empty() && syllables->size() <= 60);
        for (const std::string& s : *syllables) {
            std::size_t n = vesko::text::characterCount(s);
            check(n >= 1 && n <= 8);
            check(vesko::text::isValidUtf8(s));
            check(s == vesko::text::toLower(s));
        }
    }
    return 0;
}
