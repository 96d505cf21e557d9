// Linked into every test program. Before main runs, HOME, the XDG folders and the session bus
// move into a fresh temporary folder of this process, removed again when it exits, so that
// nothing a test does (settings, databases, caches, the keyring, notifications) reaches the
// user who runs the tests.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class TestHome {
public:
    TestHome() : m_owner(::getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesko-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) fail("mkdtemp", pattern);
        m_root = pattern;
        set("HOME", "home");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("XDG_CACHE_HOME", "cache");
        set("XDG_STATE_HOME", "state");
        set("XDG_RUNTIME_DIR", "runtime");
        // A bus address where no bus listens: nothing reaches the user's session bus, and no
        // bus is started on the side. Tests that need a bus start their own.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_root + "/runtime/no-bus").c_str(),
                 1);
    }

    ~TestHome() {
        // A forked child that exits normally must not take the folder from its parent.
        if (::getpid() != m_owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    void set(const char* variable, const char* folder) {
        const std::string path = m_root + "/" + folder;
        // Private like a real runtime folder, which Qt insists on.
        if (::mkdir(path.c_str(), 0700) != 0) fail("mkdir", path);
        ::setenv(variable, path.c_str(), 1);
    }

    // Running on against the real home would be worse than not running at all.
    [[noreturn]] static void fail(const char* what, const std::string& path) {
        std::fprintf(stderr, "test home: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
        std::abort();
    }

    pid_t m_owner;
    std::string m_root;
};

const TestHome testHome;

} // namespace
