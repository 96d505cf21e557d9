/*
 * Keeps one row per overridden character in a SQLite table, with the readings joined into a single
 * comma-separated text. The constructor restricts access to the folder and files, opens the
 * database and then creates the table, so the other methods can rely on that order. Reading and
 * writing share cleanReadings(), so blank entries neither get stored nor come back. An absent
 * result tells the caller to use the dictionary instead.
 */
#include "OverrideStore.h"

#include "PrivateFiles.h"
#include "Text.h"

#include <filesystem>

namespace vesko {
namespace {

sql::Connection openReadWrite(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The folder and the file are the user's alone. A folder that cannot be made shows up, if
    // at all, as the open failure below.
    if (!folder.empty()) private_files::ensureFolder(folder, false);
    // ":memory:" is SQLite's name for a database without a file; without this test an empty file
    // of that name would be created.
    if (path != ":memory:") private_files::ensureDatabase(path);
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
    if (!db) throw DictionaryError::cannotOpen(error.empty() ? "unknown" : error);
    // A Connection can only be moved. The one left in the optional then holds null, so its
    // destructor does not close the handle being returned.
    return std::move(*db);
}

std::vector<std::string> cleanReadings(const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        std::string t = text::trim(piece, text::Trim::SpacesAndTabs);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

} // namespace

// path_ is declared before db_ and so is initialised first; with the declarations swapped,
// openReadWrite() would read a string not yet constructed.
OverrideStore::OverrideStore(std::string path) : path_(std::move(path)), db_(openReadWrite(path_)) {
    db_.exec("CREATE TABLE IF NOT EXISTS char_override (char TEXT PRIMARY KEY, am TEXT NOT NULL)");
}

namespace {

constexpr std::string_view kOverrideSql = "SELECT am FROM char_override WHERE char = ? LIMIT 1";

// The override of one character through `st`, a prepared kOverrideSql.
std::optional<std::vector<std::string>> overrideOf(sql::Statement& st, std::string_view ch) {
    // SQLite refuses new bindings on a statement that has been stepped, so the reset must come
    // before the bind when the statement serves several characters.
    st.reset();
    st.bind(1, ch);
    if (!st.step()) return std::nullopt;
    auto am = st.text(0);
    if (!am) return std::nullopt;
    auto out = cleanReadings(text::split(*am, ","));
    // A stored text such as " , " has no usable reading and counts as no override, never as an
    // empty list.
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace

std::optional<std::vector<std::string>> OverrideStore::readings(std::string_view ch) const {
    sql::Statement st(db_, kOverrideSql);
    return overrideOf(st, ch);
}

std::vector<std::optional<std::vector<std::string>>>
OverrideStore::readings(const std::vector<std::string>& chars) const {
    // Preparing is most of the cost of one character's look-up: one statement serves them all.
    sql::Statement st(db_, kOverrideSql);
    std::vector<std::optional<std::vector<std::string>>> out;
    out.reserve(chars.size());
    for (const auto& ch : chars)
        out.push_back(overrideOf(st, ch));
    return out;
}

void OverrideStore::setReadings(const std::vector<std::string>& readings, std::string_view ch) {
    std::vector<std::string> clean = cleanReadings(readings);
    if (clean.empty()) {
        sql::Statement st(db_, "DELETE FROM char_override WHERE char = ?");
        st.bind(1, ch).run();
        return;
    }
    std::string joined;
    for (const std::string& r : clean) {
        // "sác" and "số" are stored as "sác, số"; overrideOf() splits at the comma and trims the
        // space again. A reading must therefore not contain a comma itself, or it comes back as
        // two.
        if (!joined.empty()) joined += ", ";
        joined += r;
    }
    // char is the primary key, so saving a character again replaces its readings instead of
    // failing on the duplicate.
    sql::Statement st(db_, "INSERT INTO char_override (char, am) VALUES (?, ?) "
                           "ON CONFLICT(char) DO UPDATE SET am = excluded.am");
    // The cast selects the string_view overload: a std::string converts equally well to the
    // optional one, and the call would be ambiguous.
    st.bind(1, ch).bind(2, std::string_view(joined)).run();
}

} // namespace vesko
