#pragma once
// A pass-through SQLite file system, made the process's default by `installTestFileSystem`,
// for what a test needs of the disk: while a `WritesFail` guard lives, writes to every file
// answer SQLITE_FULL (reads keep working, as they do on a full disk); while a `SyncCounter`
// lives, it counts the flushes to the disk. Files opened before the install are not affected.

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vesko::test {

namespace test_fs_detail {

struct Patched {
    const sqlite3_io_methods* real;
    sqlite3_io_methods copy;
};

inline std::atomic<bool>& failing() {
    static std::atomic<bool> flag{false};
    return flag;
}

inline std::atomic<int>& syncs() {
    static std::atomic<int> count{0};
    return count;
}

inline std::mutex& patchLock() {
    static std::mutex lock;
    return lock;
}

inline std::vector<std::unique_ptr<Patched>>& patches() {
    static std::vector<std::unique_ptr<Patched>> list;
    return list;
}

inline const Patched* patchOf(const sqlite3_io_methods* methods) {
    std::lock_guard guard(patchLock());
    for (const auto& p : patches())
        if (&p->copy == methods) return p.get();
    return nullptr;
}

inline int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (failing()) return SQLITE_FULL;
    return patchOf(file->pMethods)->real->xWrite(file, data, amount, offset);
}

inline int sync(sqlite3_file* file, int flags) {
    ++syncs();
    return patchOf(file->pMethods)->real->xSync(file, flags);
}

// The file keeps the real methods in every slot but the write and the sync.
inline const sqlite3_io_methods* patched(const sqlite3_io_methods* real) {
    std::lock_guard guard(patchLock());
    for (const auto& p : patches())
        if (p->real == real) return &p->copy;
    auto p = std::make_unique<Patched>(Patched{real, *real});
    p->copy.xWrite = &write;
    p->copy.xSync = &sync;
    patches().push_back(std::move(p));
    return &patches().back()->copy;
}

inline int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    const int rc = real->xOpen(real, name, file, flags, outFlags);
    if (rc == SQLITE_OK && file->pMethods) file->pMethods = patched(file->pMethods);
    return rc;
}

} // namespace test_fs_detail

inline void installTestFileSystem() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *real;
        v.pNext = nullptr;
        v.zName = "vesko-test-fs";
        v.pAppData = real;
        v.xOpen = &test_fs_detail::open;
        return v;
    }();
    static const int registered = sqlite3_vfs_register(&vfs, 1);
    (void)registered;
}

class WritesFail {
public:
    WritesFail() { test_fs_detail::failing() = true; }
    ~WritesFail() { test_fs_detail::failing() = false; }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;
};

// The flushes (xSync) of every file of the process since it was made.
class SyncCounter {
public:
    SyncCounter() : start_(test_fs_detail::syncs()) {}
    int count() const { return test_fs_detail::syncs() - start_; }

private:
    int start_;
};

} // namespace vesko::test
