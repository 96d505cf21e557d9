#pragma once
// The user's own readings of characters, kept in a small database of their own that replaces
// the dictionary's readings for those characters.

#include "DictionaryError.h"
#include "Sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

class OverrideStore {
public:
    // Opens or creates the database at `path` (creating its folder). Throws
    // DictionaryError::cannotOpen.
    explicit OverrideStore(std::string path);

    // The character's override in the user's order, or absent when it has none.
    std::optional<std::vector<std::string>> readings(std::string_view ch) const;
    // readings of each character, in the same order, through one statement.
    std::vector<std::optional<std::vector<std::string>>>
    readings(const std::vector<std::string>& chars) const;
    // Stores the trimmed, non-empty readings, or removes the override when none are left.
    void setReadings(const std::vector<std::string>& readings, std::string_view ch);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    sql::Connection db_;
};

} // namespace vesko
