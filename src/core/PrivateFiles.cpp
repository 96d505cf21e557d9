/*
 * Creates folders and files with owner-only permissions and takes group and other rights off
 * existing ones. Each function checks with stat first, creates only what is missing, and accepts
 * that another process may create it in between. ensureFolder() climbs to the first existing
 * parent and makes the folders on the way back down; the file and database functions build on the
 * same narrowing step.
 */
#include "PrivateFiles.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesko::private_files {

namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

bool narrow(const std::string& path, const struct stat& st) {
    if ((st.st_mode & kOthers) == 0) return true;
    // Masking with 07777 drops the file type bits but keeps the set-id and sticky bits: 0644
    // becomes 0600 and 02755 becomes 02700.
    return ::chmod(path.c_str(), st.st_mode & 07777 & ~kOthers) == 0;
}

} // namespace

bool ensureFolder(const std::filesystem::path& folder, bool narrowExisting) {
    if (folder.empty()) return false;
    const std::string path = folder.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return false;
        return !narrowExisting || narrow(path, st);
    }
    const std::filesystem::path parent = folder.parent_path();
    // The root is its own parent, so comparing the two ends the recursion there. Passing false
    // leaves the rights of existing parents as they are.
    if (!parent.empty() && parent != folder && !ensureFolder(parent, false)) return false;
    // Another process may make it at the same moment; what counts is that it is there.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST also comes up when the name belongs to something other than a folder, so the type is
    // checked again.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensureFile(const std::filesystem::path& file) {
    const std::string path = file.string();
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && narrow(path, st);
    // O_EXCL makes the open fail if the file appeared after the stat. Without it, that file would
    // be opened and reported as private with its wider mode unchanged.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Made by someone else in between: narrow that one.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           narrow(path, st);
}

bool ensureFileInOwnFolder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !ensureFolder(folder, true)) return false;
    return ensureFile(file);
}

void ensureDatabase(const std::filesystem::path& file) {
    ensureFile(file);
    // SQLite names these files by appending the suffix to the database's name. They are narrowed
    // only where they exist and never created here.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string companion = file.string() + suffix;
        struct stat st {};
        if (::stat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode)) narrow(companion, st);
    }
}

} // namespace vesko::private_files
