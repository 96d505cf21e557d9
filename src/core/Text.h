#pragma once
// Unicode text rules shared by the whole program. Texts are UTF-8 std::strings; invalid bytes
// are read as U+FFFD, so no input can make these functions fail or read out of bounds.
//
// - A character is an extended grapheme cluster.
// - Texts are equal under canonical equivalence and ordered by the scalar values of their
//   canonically composed (NFC) form.
// - Upper- and lower-casing use the full Unicode mappings (ß -> SS, đ -> Đ).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::text {

// The extended grapheme clusters of `s`, in order.
std::vector<std::string> characters(std::string_view s);
// The first extended grapheme cluster of `s`, or "" for an empty text.
std::string firstCharacter(std::string_view s);
// Calls `f` with the scalars of each character in order, until it returns false. Cheaper than
// characters() for long texts: nothing is copied per character.
void forEachCharacter(std::string_view s, const std::function<bool(std::u32string_view)>& f);
// Number of extended grapheme clusters.
std::size_t characterCount(std::string_view s);

// The Unicode scalars of `s` (invalid bytes become U+FFFD).
std::vector<char32_t> scalars(std::string_view s);
std::string fromScalars(const std::vector<char32_t>& cps);

std::string nfc(std::string_view s);
bool equal(std::string_view a, std::string_view b);
// <0, 0, >0 by the scalar values of the NFC forms.
int compare(std::string_view a, std::string_view b);
inline bool less(std::string_view a, std::string_view b) {
    return compare(a, b) < 0;
}

std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
// The first character upper-cased by the full mapping, the rest unchanged.
std::string upperFirst(std::string_view s);

// Removes white space from both ends: spaces and tabs only (every space separator, such as the
// no-break and the ideographic space, and the tab), or every Unicode white space including line
// breaks.
enum class Trim { SpacesAndTabs, WhitespaceAndNewlines };
std::string trim(std::string_view s, Trim what = Trim::WhitespaceAndNewlines);

// The pieces of `s` between the characters equal to `separator` (one character), empty pieces
// dropped. A separator joined with a combining mark is a different character and does not split.
std::vector<std::string> split(std::string_view s, std::string_view separator);

// True when `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

} // namespace vesko::text
