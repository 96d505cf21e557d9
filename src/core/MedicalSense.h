#pragma once
// A small score that lifts the vocabulary of traditional medicine among reverse-lookup candidates
// and lowers simplified and variant forms. Fixed tables, pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesko::MedicalSense {

// From -1 to 11: 10 for a medical character, minus 1 for a simplified or variant form, plus 1
// when the gloss reads as medical.
std::int64_t score(std::string_view ch, const std::optional<std::string>& gloss);

} // namespace vesko::MedicalSense
