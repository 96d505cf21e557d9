// The user's folders and files: made 0700 and 0600, narrowed when found more open, and nothing
// else touched.

#include "Fixtures.h"
#include "core/OverrideStore.h"
#include "core/PrivateFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace vesko;
using vesko::fixtures::TempDir;

namespace {

// The usual desktop umask, so that anything not made private on purpose would come out 0644.
class UsualUmask {
public:
    // The mask belongs to the whole process, so the old value is kept and put back when the guard
    // leaves scope. Under 022 a folder asked for with 0777 comes out 0755.
    UsualUmask() : saved_(::umask(022)) {}
    ~UsualUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Gives -1 when stat fails, which equals none of the modes expected here, so a missing path fails
// its check. The mask 07777 drops the file type and keeps the setuid, setgid and sticky bits
// beside the nine permission bits, so a stray one shows up too.
int modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The mode is set by chmod after the file exists, because the umask would take bits away at
// creation: 0666 under 022 would come out 0644.
void makeFile(const std::filesystem::path& p, int mode) {
    std::ofstream(p) << "x";
    ::chmod(p.c_str(), static_cast<mode_t>(mode));
}

} // namespace

TEST(PrivateFiles, FoldersAreMade0700AndOnlyTheirOwnIsNarrowed) {
    UsualUmask umask;
    TempDir dir;
    const auto shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0755);

    // Two levels are missing here, and both must come out 0700, not just the last one.
    EXPECT_TRUE(private_files::ensureFolder(shared / "a" / "b", false));
    EXPECT_EQ(modeOf(shared / "a"), 0700);
    EXPECT_EQ(modeOf(shared / "a" / "b"), 0700);
    EXPECT_EQ(modeOf(shared), 0755) << "a parent is never narrowed";

    EXPECT_TRUE(private_files::ensureFolder(shared, false));
    EXPECT_EQ(modeOf(shared), 0755);
    // Same folder as in the call before; the flag alone decides whether an existing folder goes
    // from 0755 to 0700.
    EXPECT_TRUE(private_files::ensureFolder(shared, true));
    EXPECT_EQ(modeOf(shared), 0700);

    makeFile(dir.path() / "plain", 0644);
    // A plain file where a folder is wanted, or on the way to one, gives false, and its mode stays
    // 0644 even with narrowing asked for.
    EXPECT_FALSE(private_files::ensureFolder(dir.path() / "plain", true));
    EXPECT_FALSE(private_files::ensureFolder(dir.path() / "plain" / "under", false));
    EXPECT_EQ(modeOf(dir.path() / "plain"), 0644);
}

TEST(PrivateFiles, FilesAreMade0600AndLooserOnesNarrowed) {
    UsualUmask umask;
    TempDir dir;
    struct Case {
        const char* name;
        int before; // -1: missing
        int after;
    };
    const Case cases[] = {
        {"missing", -1, 0600},
        {"world-readable", 0644, 0600},
        {"group-writable", 0664, 0600},
        {"already private", 0600, 0600},
        {"read-only for its owner", 0400, 0400},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / c.name;
        if (c.before >= 0) makeFile(path, c.before);
        EXPECT_TRUE(private_files::ensureFile(path)) << c.name;
        EXPECT_EQ(modeOf(path), c.after) << c.name;
    }
    // A folder in the file's place is left as it is.
    std::filesystem::create_directory(dir.path() / "folder");
    ::chmod((dir.path() / "folder").c_str(), 0755);
    EXPECT_FALSE(private_files::ensureFile(dir.path() / "folder"));
    EXPECT_EQ(modeOf(dir.path() / "folder"), 0755);
    // A file whose folder is missing gives false.
    EXPECT_FALSE(private_files::ensureFile(dir.path() / "no-such-folder" / "file"));
}

TEST(PrivateFiles, ADatabaseAndTheCompanionsItHasAreNarrowed) {
    UsualUmask umask;
    TempDir dir;
    const auto db = dir.path() / "x.sqlite";
    makeFile(db, 0644);
    makeFile(dir.path() / "x.sqlite-wal", 0644);
    // The journal starts writable by everyone, and the missing -shm companion must stay missing.
    makeFile(dir.path() / "x.sqlite-journal", 0666);
    private_files::ensureDatabase(db);
    EXPECT_EQ(modeOf(db), 0600);
    EXPECT_EQ(modeOf(dir.path() / "x.sqlite-wal"), 0600);
    EXPECT_EQ(modeOf(dir.path() / "x.sqlite-journal"), 0600);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.sqlite-shm")) << "none is made";
}

TEST(PrivateFiles, TheOverrideStoreKeepsItsFolderAndFilesPrivate) {
    UsualUmask umask;
    TempDir dir;
    const int folderMode = modeOf(dir.path());
    const auto fresh = dir.path() / "KestrovLookup" / "overrides.sqlite";
    {
        // The folder does not exist yet, so the store has to make it. The inner block closes the
        // store before the modes are read.
        OverrideStore store(fresh.string());
        store.setReadings({"số"}, "數");
    }
    EXPECT_EQ(modeOf(fresh.parent_path()), 0700);
    EXPECT_EQ(modeOf(fresh), 0600);

    const auto loose = dir.path() / "loose.sqlite";
    { OverrideStore store(loose.string()); }
    ::chmod(loose.c_str(), 0644);
    // The first store made the file and chmod loosened it, so this second opening has to do the
    // narrowing.
    OverrideStore reopened(loose.string());
    EXPECT_EQ(modeOf(loose), 0600);
    EXPECT_EQ(modeOf(dir.path()), folderMode) << "the folder it was given is not narrowed";
}
