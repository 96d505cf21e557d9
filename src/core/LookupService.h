#pragma once
// The lookups over the dictionary and the user's overrides: forward (Hán characters to readings,
// glosses and meaning), reverse (Vietnamese syllables to ranked characters), and saving a
// character's own readings.

#include "DictionaryStore.h"
#include "LookupResult.h"
#include "OverrideStore.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

class LookupService {
public:
    // `overrides` may be null: the lookups then use the dictionary alone.
    LookupService(std::shared_ptr<const DictionaryStore> dict,
                  std::shared_ptr<OverrideStore> overrides);

    PhraseLookup analyze(const std::vector<std::string>& chars) const;
    ReverseLookup reverse(const std::vector<std::string>& syllables) const;
    // `editedText` is the edited readings separated by commas; blank clears the override.
    void setReading(std::string_view editedText, std::string_view ch);

private:
    std::vector<std::string> readingsOf(const std::string& ch) const;

    std::shared_ptr<const DictionaryStore> dict_;
    std::shared_ptr<OverrideStore> overrides_;
};

} // namespace vesko
