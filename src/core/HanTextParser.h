#pragma once
// Finds what a selection offers to look up: its Hán characters for a forward lookup, or, when it
// has none, its Vietnamese syllables for a reverse lookup. Pure functions; any input is safe.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::HanTextParser {

// The characters of `in` made only of CJK ideographs (URO, Extension A, Extension B,
// Compatibility Ideographs), in order, repeats kept. A character carrying any other scalar (a
// variation selector, a combining mark) is dropped whole. With a `limit`, the first `limit` of
// them: the rest of the text is not walked.
std::vector<std::string> hanCharacters(std::string_view in,
                                       std::size_t limit = static_cast<std::size_t>(-1));

// The lower-cased letter runs of `in`, split at white space and at every character that is not
// made of letters. None when the text holds a numeric character, has no run, has more than 60
// runs or a run of 9 or more characters.
std::optional<std::vector<std::string>> vietSyllables(std::string_view in);

} // namespace vesko::HanTextParser
