/*
 * Gives tests real database files to open: makeDict() writes the rows of a DictRows into a TempDir
 * and returns the path. The TempDir must outlive every use of that path, since its destructor
 * deletes the folder.
 */
#pragma once
// Small helpers for the core tests: a private temporary folder per test and hand-made
// dictionary databases holding just the rows a case needs.

#include "core/Sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace vesko::fixtures {

class TempDir {
public:
    TempDir() {
        // The counter separates folders within one process and the pid separates running
        // processes; the random part guards against a folder left by an earlier process with the
        // same pid.
        static std::atomic<int> counter{0};
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vesko-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                 "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct KadrelRow {
    std::string ch;
    // The optional keeps an absent text distinct from an empty one, so tests can cover both.
    std::optional<std::string> gloss;
    std::optional<std::string> full;
};

struct FreqRow {
    std::string ch;
    std::int64_t n;
};

struct DictRows {
    // (char, am) in row order.
    std::vector<std::pair<std::string, std::string>> hanViet;
    std::vector<KadrelRow> kadrel;
    std::vector<FreqRow> freq;
};

// Writes a dictionary database with the three tables and the given rows; returns its path.
inline std::string makeDict(const TempDir& dir, const DictRows& rows,
                            const std::string& name = "dict.sqlite") {
    std::string path = dir.file(name);
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
    EXPECT_TRUE(db) << error;
    // EXPECT does not stop the function, so it returns here before using a failed connection.
    if (!db) return path;
    // No column is unique, so a test can store the same character several times.
    EXPECT_TRUE(db->exec("CREATE TABLE han_viet(char TEXT, am TEXT);"
                         "CREATE TABLE kadrel(char TEXT, gloss TEXT, full TEXT);"
                         "CREATE TABLE corpus_freq(char TEXT, n INTEGER);"));
    // Rows are inserted in vector order, which matters to tests that expect readings in row order.
    for (const auto& [ch, am] : rows.hanViet) {
        sql::Statement st(*db, "INSERT INTO han_viet(char, am) VALUES (?, ?)");
        EXPECT_TRUE(st.bind(1, std::string_view(ch)).bind(2, std::string_view(am)).run());
    }
    for (const auto& k : rows.kadrel) {
        sql::Statement st(*db, "INSERT INTO kadrel(char, gloss, full) VALUES (?, ?, ?)");
        EXPECT_TRUE(st.bind(1, std::string_view(k.ch)).bind(2, k.gloss).bind(3, k.full).run());
    }
    for (const auto& f : rows.freq) {
        sql::Statement st(*db, "INSERT INTO corpus_freq(char, n) VALUES (?, ?)");
        EXPECT_TRUE(st.bind(1, std::string_view(f.ch)).bind(2, f.n).run());
    }
    return path;
}

inline std::string realDictPath() {
    return std::string(VESKO_TEST_RESOURCE_DIR) + "/dict.sqlite";
}

} // namespace vesko::fixtures
