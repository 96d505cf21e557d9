// The real `vesko` program on a desktop of its own: an Xvfb, a tray host (trayer, an XEmbed
// system tray) and, where a test asks for one, a window manager (openbox). The tests drive it
// from outside only, as a user would: clicks and keys are made with XTEST on the test's own
// connection, so they pass through the X server like the user's mouse and keyboard, and what the
// program shows is read back from the server's window tree.

#include "XTestKeyboard.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A window of the program as the X server sees it.
struct ShownWindow {
    Window id = 0;
    QRect geometry; // in root coordinates
    bool topLevel = false;
    bool overrideRedirect = false;
    QString name;
};

// The test's own connection to the server, for reading the window tree.
class WindowTree {
public:
    explicit WindowTree(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        // Windows come and go while the tree is read; a window gone meanwhile is just skipped.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~WindowTree() {
        if (m_display) XCloseDisplay(m_display);
    }
    WindowTree(const WindowTree&) = delete;
    WindowTree& operator=(const WindowTree&) = delete;

    bool connected() const { return m_display != nullptr; }

    // A click at the centre of `w`: the pointer moves there, then the button goes down and up.
    void click(const ShownWindow& w, unsigned int button) {
        const QPoint c = w.geometry.center();
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), c.x(), c.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }

    bool selectionOwned(const char* selection) {
        return XGetSelectionOwner(m_display, XInternAtom(m_display, selection, False)) != None;
    }

    // Every mapped and viewable window that names `pid` as its process, at any depth (a tray
    // icon lives inside the tray host's window, a managed window inside the manager's frame).
    std::vector<ShownWindow> viewableWindowsOf(qint64 pid) {
        std::vector<ShownWindow> found;
        const Window root = DefaultRootWindow(m_display);
        collect(root, root, pid, found);
        return found;
    }

    // The icon: a small window embedded in the tray host's (never straight under the root).
    std::optional<ShownWindow> trayIcon(qint64 pid) {
        for (const ShownWindow& w : viewableWindowsOf(pid))
            if (!w.topLevel && w.geometry.width() <= 64 && w.geometry.height() <= 64) return w;
        return std::nullopt;
    }

    // A popup menu: a viewable override-redirect window straight under the root, on the screen
    // (the panel drawn once out of sight after start-up is one too, far off to the top left).
    std::optional<ShownWindow> menu(qint64 pid) {
        for (const ShownWindow& w : viewableWindowsOf(pid))
            if (w.topLevel && w.overrideRedirect && w.geometry.height() > 64 &&
                w.geometry.right() >= 0 && w.geometry.bottom() >= 0)
                return w;
        return std::nullopt;
    }

    std::optional<ShownWindow> named(qint64 pid, const QString& name) {
        for (const ShownWindow& w : viewableWindowsOf(pid))
            if (w.name == name) return w;
        return std::nullopt;
    }

private:
    std::optional<qint64> pidOf(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<qint64> pid;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, "_NET_WM_PID", False), 0, 1,
                               False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count == 1)
            pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }

    QString nameOf(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        QString name;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024,
                               False, XInternAtom(m_display, "UTF8_STRING", False), &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 8)
            name = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                     static_cast<qsizetype>(count));
        if (data) XFree(data);
        return name;
    }

    void collect(Window window, Window root, qint64 pid, std::vector<ShownWindow>& found) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &rootReturn, &parent, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            const Window child = children[i];
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, child, &attributes)) continue;
            if (attributes.map_state == IsViewable && pidOf(child) == pid) {
                int x = 0;
                int y = 0;
                Window ignored = 0;
                XTranslateCoordinates(m_display, child, root, 0, 0, &x, &y, &ignored);
                found.push_back({child, QRect(x, y, attributes.width, attributes.height),
                                 window == root, attributes.override_redirect != 0, nameOf(child)});
            }
            collect(child, root, pid, found);
        }
        if (children) XFree(children);
    }

    Display* m_display;
};

// What a folder holds, byte for byte, with each file's modification time.
std::map<QString, std::pair<QByteArray, qint64>> snapshot(const QString& folder) {
    std::map<QString, std::pair<QByteArray, qint64>> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        files[info.fileName()] = {f.readAll(), info.lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

// Every open, change, creation or removal of a file in one folder, by any process.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                              IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                  IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool valid() const { return m_fd >= 0; }

    // The events since the last call, as (file name, event mask).
    std::vector<std::pair<std::string, std::uint32_t>> events() {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                out.emplace_back(e->len ? std::string(e->name) : std::string(), e->mask);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return out;
    }

private:
    int m_fd;
};

// One desktop: its own X server, a tray host, a window manager when asked, and a home folder.
class DesktopSession {
public:
    ~DesktopSession() {
        for (auto& p : m_processes) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
        m_processes.clear();
        m_keys.reset();
        m_tree.reset();
        m_xvfb.stop();
    }

    // Empty on success, else what failed.
    std::string start(bool windowManager) {
        if (!m_home.isValid()) return "no temporary home";
        if (std::string error = m_xvfb.start(); !error.empty()) return "Xvfb: " + error;
        setenv("DISPLAY", m_xvfb.display().c_str(), 1);
        m_tree = std::make_unique<WindowTree>(m_xvfb.display());
        if (!m_tree->connected()) return "cannot connect to the X server";
        m_keys = std::make_unique<vesko::test::XTestKeyboard>();
        if (windowManager) {
            if (!spawn(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}))
                return "openbox did not start (scripts/setup.sh installs it)";
            if (!waitUntil([this] { return m_tree->selectionOwned("WM_S0"); }))
                return "openbox did not take the screen";
        }
        if (!spawn(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("left"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--SetDockType"), QStringLiteral("true")}))
            return "trayer did not start (scripts/setup.sh installs it)";
        if (!waitUntil([this] { return m_tree->selectionOwned("_NET_SYSTEM_TRAY_S0"); }))
            return "trayer did not become the system tray";

        // The program's own settings: usage events and syncs go to a port where nothing listens.
        QSettings settings(m_home.filePath(QStringLiteral(".config/Vesko/Vesko.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("web.baseURL"), QStringLiteral("http://127.0.0.1:9"));
        settings.setValue(QStringLiteral("web.strokeDataBaseURL"),
                          QStringLiteral("http://127.0.0.1:9"));
        settings.setValue(QStringLiteral("updates.feedURL"),
                          QStringLiteral("http://127.0.0.1:9/updates/latest.json"));
        settings.sync();
        QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return {};
    }

    // Starts `vesko` as the desktop would, in this session's home.
    QProcess* startVesko() {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(veskoEnvironment());
        process->start(QStringLiteral(VESKO_APP_EXE), {});
        if (!process->waitForStarted(10000)) return nullptr;
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QString dataFolder() const {
        return m_home.filePath(QStringLiteral(".local/share/KestrovLookup"));
    }

    WindowTree& tree() { return *m_tree; }
    vesko::test::XTestKeyboard& keys() { return *m_keys; }

private:
    QProcessEnvironment veskoEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_xvfb.display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VESKO_RESOURCE_DIR"), QStringLiteral(VESKO_TEST_RESOURCE_DIR));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        // No session bus: no keyring, no notification service, no status-notifier tray, so the
        // icon goes to the XEmbed tray of this session.
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "VESKO_ACCESS_TOKEN", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    bool spawn(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted(10000)) return false;
        m_processes.push_back(std::move(process));
        return true;
    }

    QTemporaryDir m_home;
    vesko::test::XvfbServer m_xvfb;
    std::unique_ptr<WindowTree> m_tree;
    std::unique_ptr<vesko::test::XTestKeyboard> m_keys;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

class TrayMenu : public ::testing::TestWithParam<bool> {};

TEST_P(TrayMenu, LeftClickOpensTheMenuAndItsKeysWorkWhileItIsOpen) {
    DesktopSession session;
    ASSERT_EQ(session.start(GetParam()), "");
    QProcess* vesko = session.startVesko();
    ASSERT_NE(vesko, nullptr);
    const qint64 pid = vesko->processId();
    WindowTree& tree = session.tree();
    std::optional<ShownWindow> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = tree.trayIcon(pid)).has_value(); }))
        << "no tray icon; stderr: " << vesko->readAllStandardError().toStdString();

    // The right click is the tray's own way in; the left click must open the same menu.
    tree.click(*icon, 3);
    std::optional<ShownWindow> byRightClick;
    ASSERT_TRUE(waitUntil([&] { return (byRightClick = tree.menu(pid)).has_value(); }));
    session.keys().tap({"Escape"});
    ASSERT_TRUE(waitUntil([&] { return !tree.menu(pid); }, 5s));

    tree.click(*icon, 1);
    std::optional<ShownWindow> byLeftClick;
    const bool leftClickOpened =
        waitUntil([&] { return (byLeftClick = tree.menu(pid)).has_value(); }, 5s);
    EXPECT_TRUE(leftClickOpened) << "a left click on the tray icon opened no menu";
    if (leftClickOpened) {
        EXPECT_EQ(byLeftClick->geometry.size(), byRightClick->geometry.size());
    } else {
        tree.click(*icon, 3); // the key equivalents are checked all the same
        ASSERT_TRUE(waitUntil([&] { return tree.menu(pid).has_value(); }, 5s));
    }

    // Ctrl+, while the menu is open: the menu closes and the settings window opens.
    session.keys().tap({"Control_L", "comma"});
    EXPECT_TRUE(waitUntil(
        [&] { return tree.named(pid, QStringLiteral("Vesko — Cài đặt")).has_value(); }, 5s))
        << "Ctrl+, opened no settings window";
    if (tree.menu(pid)) session.keys().tap({"Escape"});
    ASSERT_TRUE(waitUntil([&] { return !tree.menu(pid); }, 5s));

    // Clicked again at once: Qt reports this click as a double click (its press follows the
    // last one within the interval), and it opens the menu all the same. Ctrl+Q in it quits.
    tree.click(*icon, 1);
    ASSERT_TRUE(waitUntil([&] { return tree.menu(pid).has_value(); }, 5s))
        << "a second click soon after the first opened no menu";
    session.keys().tap({"Control_L", "q"});
    ASSERT_TRUE(vesko->waitForFinished(15000)) << "Ctrl+Q did not quit";
    EXPECT_EQ(vesko->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesko->exitCode(), 0);
}

// Values, not ::testing::Bool(): Xlib defines Bool as a macro.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, TrayMenu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "openbox" : "noWindowManager";
                         });

TEST(SingleInstance, ASecondStartSaysSoAndLeavesTheDatabasesAlone) {
    DesktopSession session;
    ASSERT_EQ(session.start(false), "");
    QProcess* first = session.startVesko();
    ASSERT_NE(first, nullptr);
    const qint64 firstPid = first->processId();
    const QString folder = session.dataFolder();
    ASSERT_TRUE(waitUntil([&] { return session.tree().trayIcon(firstPid).has_value(); }));
    ASSERT_TRUE(waitUntil([&] {
        return QFileInfo::exists(folder + QStringLiteral("/study.sqlite")) &&
               QFileInfo::exists(folder + QStringLiteral("/overrides.sqlite"));
    }));
    // Let the first instance finish its start-up writes (the deck's seed).
    QThread::msleep(1500);

    const auto before = snapshot(folder);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.valid());
    QProcess second;
    second.setProcessEnvironment(first->processEnvironment());
    second.start(QStringLiteral(VESKO_APP_EXE), {});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()),
              QStringLiteral("vesko: Vesko đang chạy rồi (tiến trình %1); biểu tượng ở khay hệ "
                             "thống.\n")
                  .arg(firstPid));
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    // Nothing in the data folder was opened, changed, made or removed but the lock it read.
    for (const auto& [name, mask] : watch.events()) {
        EXPECT_EQ(name, "vesko.lock") << "touched " << name << " (mask " << mask << ")";
        EXPECT_EQ(mask & ~std::uint32_t(IN_OPEN | IN_ISDIR), 0u) << name << " mask " << mask;
    }
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(session.tree().trayIcon(firstPid).has_value());

    // A crash leaves the lock file behind; the next start sees its holder is gone and runs.
    kill(static_cast<pid_t>(firstPid), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/vesko.lock")));
    QProcess* third = session.startVesko();
    ASSERT_NE(third, nullptr);
    const qint64 thirdPid = third->processId();
    EXPECT_TRUE(waitUntil([&] { return session.tree().trayIcon(thirdPid).has_value(); }))
        << "the start after a crash did not run; stderr: "
        << third->readAllStandardError().toStdString();
    QFile lock(folder + QStringLiteral("/vesko.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readLine().trimmed(), QByteArray::number(thirdPid));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
