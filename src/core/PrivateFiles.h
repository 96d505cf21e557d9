#pragma once
// The user's data is for the user alone: the folders the application makes are 0700 and its
// files 0600, and files of its own that it finds more open lose their group and other rights
// when it opens them.

#include <filesystem>

namespace vesko::private_files {

// Creates `folder` and its missing parents with mode 0700. With `narrowExisting`, a `folder`
// that already exists loses its group and other rights (its parents are never touched: they
// may be shared folders such as /tmp). False when the folder is not there afterwards.
bool ensureFolder(const std::filesystem::path& folder, bool narrowExisting);

// Creates `file` empty with mode 0600 when it is missing, or takes the group and other rights
// off a regular file that exists. Anything else at that path is left alone. False when no
// private regular file is there afterwards.
bool ensureFile(const std::filesystem::path& file);

// `ensureFile` for a file in a folder of the application's own (its settings folder, say):
// the folder is made or narrowed as well.
bool ensureFileInOwnFolder(const std::filesystem::path& file);

// `ensureFile` for a database, and the same narrowing for its rollback journal, write-ahead log
// and shared-memory files where they exist: SQLite gives those the database file's mode only
// when it creates them.
void ensureDatabase(const std::filesystem::path& file);

} // namespace vesko::private_files
