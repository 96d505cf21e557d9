/*
 * Turns a list of character records into a three-table SQLite file and returns its path; a
 * separate helper gives the path of the dictionary in the test resources.
 */
#pragma once
// A small dictionary database in the shape of the real one, for seeding tests.

#include "StudyTestSupport.h"

#include <string>
#include <tuple>
#include <vector>

namespace vesko::test {

struct DictChar {
    std::string ch;
    std::vector<std::string> readings;
    std::optional<std::string> gloss;
    std::optional<std::int64_t> freq;
};

// The file name is fixed, so give each dictionary its own TempDir.
inline std::string makeDictionary(const TempDir& dir, const std::vector<DictChar>& chars) {
    const std::string path = dir.file("dict.sqlite");
    auto db = openRaw(path);
    if (!db.exec("CREATE TABLE han_viet (char TEXT, am TEXT);"
                 "CREATE TABLE kadrel (char TEXT, gloss TEXT, full TEXT);"
                 "CREATE TABLE corpus_freq (char TEXT, n INTEGER);"))
        throw std::runtime_error("dictionary fixture");
    for (const auto& c : chars) {
        // One row per reading: a character with two readings, a gloss and no freq adds two
        // han_viet rows, one kadrel row and nothing to corpus_freq.
        for (const auto& r : c.readings) {
            sql::Statement st(db, "INSERT INTO han_viet VALUES (?, ?)");
            st.bind(1, std::string_view(c.ch)).bind(2, std::string_view(r)).run();
        }
        // An absent gloss leaves the row out instead of storing NULL.
        if (c.gloss) {
            sql::Statement st(db, "INSERT INTO kadrel VALUES (?, ?, '')");
            st.bind(1, std::string_view(c.ch)).bind(2, c.gloss).run();
        }
        if (c.freq) {
            sql::Statement st(db, "INSERT INTO corpus_freq VALUES (?, ?)");
            st.bind(1, std::string_view(c.ch)).bind(2, *c.freq).run();
        }
    }
    return path;
}

// Only joins the path; whether the file exists is not checked here.
inline std::string realDictionaryPath() {
    return std::string(VESKO_TEST_RESOURCE_DIR) + "/dict.sqlite";
}

} // namespace vesko::test
