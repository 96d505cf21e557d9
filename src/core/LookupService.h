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
    // The dictionary's readings of `ch` with its traditional-medicine reading, if it has one
    // among them, moved to the front.
    static std::vector<std::string> withMedicalFirst(const std::string& ch,
                                                     std::vector<std::string> readings);

    std::shared_ptr<const DictionaryStore> dict_;
    std::shared_ptr<OverrideStore> overrides_;
};

} // namespace vesko
