/*
 * Runs OverrideStore on SQLite files in a temporary folder, partly through its own methods and
 * partly through separate connections to the char_override table. The direct access shows what is
 * on disk: one row per character, its readings joined by a comma and a space, which the store
 * splits again when reading. Further tests cover removal, paths that cannot be opened, a file that
 * is not a database, and reading many characters at once.
 */
#include "Fixtures.h"
#include "core/OverrideStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vesko;
using vesko::fixtures::TempDir;
using Strings = std::vector<std::string>;

namespace {

// Reads the raw column, bypassing the store's splitting and trimming. A failed open and a missing
// row both give nullopt.
std::optional<std::string> storedAm(const std::string& path, const std::string& ch) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
    if (!db) return std::nullopt;
    sql::Statement st(*db, "SELECT am FROM char_override WHERE char = ?");
    st.bind(1, std::string_view(ch));
    return st.step() ? st.text(0) : std::nullopt;
}

// A failed open gives -1, so it cannot pass for an empty table, which counts 0.
std::int64_t rowCount(const std::string& path) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
    if (!db) return -1;
    sql::Statement st(*db, "SELECT COUNT(*) FROM char_override");
    return st.step() ? st.int64(0) : -1;
}

} // namespace

TEST(OverrideStore, CreatesItsFolderAndStoresJoinedReadings) {
    TempDir dir;
    std::string path = dir.file("KestrovLookup/nested/overrides.sqlite");
    OverrideStore store(path);
    EXPECT_EQ(store.path(), path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(store.readings("數"));

    store.setReadings({"thuộc", "số"}, "數");
    EXPECT_EQ(store.readings("數"), (Strings{"thuộc", "số"}));
    EXPECT_EQ(storedAm(path, "數"), "thuộc, số");

    // Saving again replaces: still one row.
    store.setReadings({" \tsác ", "", "  ", "\u3000số\u00A0"}, "數");
    // Four entries become two: saving trims wide and no-break spaces as well, and drops entries
    // left blank.
    EXPECT_EQ(store.readings("數"), (Strings{"sác", "số"}));
    EXPECT_EQ(rowCount(path), 1);

    // The override survives reopening.
    OverrideStore again(path);
    // The second store opens the file while the first is still open, so the saved row must already
    // be visible to another connection.
    EXPECT_EQ(again.readings("數"), (Strings{"sác", "số"}));
}

TEST(OverrideStore, BlankListRemovesTheOverride) {
    TempDir dir;
    OverrideStore store(dir.file("overrides.sqlite"));
    store.setReadings({"a"}, "甲");
    store.setReadings({"b"}, "乙");
    // Only 甲 is cleared; the override of 乙 has to survive.
    store.setReadings({" ", "\t", ""}, "甲");
    EXPECT_FALSE(store.readings("甲"));
    EXPECT_EQ(store.readings("乙"), (Strings{"b"}));
    store.setReadings({}, "乙");
    EXPECT_FALSE(store.readings("乙"));
    EXPECT_EQ(rowCount(store.path()), 0);
}

TEST(OverrideStore, StoredTextIsSplitAtCommasAndTrimmedOfSpacesAndTabsOnly) {
    TempDir dir;
    std::string path = dir.file("overrides.sqlite");
    OverrideStore store(path);
    {
        // The rows are inserted directly because setReadings would trim and drop the blanks first.
        // The enclosing block closes this connection before the store reads.
        std::string error;
        auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("INSERT INTO char_override VALUES ('甲', ' , ,, \t,'),"
                             "('乙', 'a,b ,, c'), ('丙', 'số' || char(10) || ', x')"));
    }
    EXPECT_FALSE(store.readings("甲")); // only commas and blanks: the dictionary applies
    EXPECT_EQ(store.readings("乙"), (Strings{"a", "b", "c"}));
    EXPECT_EQ(store.readings("丙"), (Strings{"số\n", "x"})); // a newline is kept

    // A reading typed with an inner comma reads back as two.
    store.setReadings({"thuộc,số"}, "丁");
    EXPECT_EQ(store.readings("丁"), (Strings{"thuộc", "số"}));
    // A newline survives saving too, not only reading.
    store.setReadings({"số\n"}, "戊");
    EXPECT_EQ(store.readings("戊"), (Strings{"số\n"}));
}

TEST(OverrideStore, OpenFailureRaisesCannotOpen) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // store is built.
    std::ofstream(dir.file("plain-file")) << "x";
    // The folder cannot be made because a file stands in its place.
    try {
        OverrideStore store(dir.file("plain-file/overrides.sqlite"));
        // Reached only when the constructor does not throw, which would otherwise let the test
        // pass unnoticed.
        FAIL();
    } catch (const DictionaryError& e) {
        EXPECT_EQ(e.kind(), DictionaryError::Kind::cannotOpen);
        EXPECT_FALSE(e.message().empty());
    }
}

TEST(OverrideStore, NonDatabaseFileIsLeftAloneAndGivesNoOverrides) {
    TempDir dir;
    std::string path = dir.file("overrides.sqlite");
    const std::string content(4096, 'z');
    std::ofstream(path, std::ios::binary) << content;
    std::filesystem::create_directories(dir.path() / "folder.sqlite");
    for (const std::string& p : {path, dir.file("folder.sqlite")}) {
        // Two outcomes are accepted: the store opens but yields no overrides, or cannotOpen is
        // raised. Another kind of error fails the test.
        try {
            OverrideStore store(p);
            store.setReadings({"a"}, "甲");
            EXPECT_FALSE(store.readings("甲"));
        } catch (const DictionaryError& e) {
            EXPECT_EQ(e.kind(), DictionaryError::Kind::cannotOpen);
        }
    }
    // Read in binary mode and compared byte for byte, so even a partial write by the attempted
    // save would show.
    std::ifstream in(path, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
}

TEST(OverrideStore, ManyCharactersAtOnceReadAsOneByOne) {
    TempDir dir;
    OverrideStore store(dir.file("overrides.sqlite"));
    store.setReadings({"thuộc", "số"}, "數");
    store.setReadings({"học"}, "學");
    // The batch includes an unknown character, a repeat and an empty string, none of which may
    // shift the results from their input index.
    const Strings chars{"數", "人", "學", "數", ""};
    const auto all = store.readings(chars);
    ASSERT_EQ(all.size(), chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        EXPECT_EQ(all[i], store.readings(chars[i])) << chars[i];
    // The repeated 數 must be filled in at its second position as well, not only at the first.
    EXPECT_EQ(all[3], (Strings{"thuộc", "số"}));
    EXPECT_FALSE(all[1]);
}
