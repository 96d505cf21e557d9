// The one-instance lock when it cannot be made: the application runs on, and with vesko.app on
// it says why.

#include "app/InstanceLock.h"

#include "../support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesko {
namespace {

TEST(InstanceLock, ALockThatCannotBeMadeIsLoggedAndTheAppRunsOn) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the data folder should be.
    const QString blocked = QDir(home.path()).filePath(QStringLiteral("KestrovLookup"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString folder;
        std::string expected;
    };
    const Case cases[] = {
        {QString(), "no one-instance lock: there is no data folder"},
        {blocked, "no one-instance lock: the data folder cannot be made in \"" +
                      blocked.toStdString() + "\""},
    };
    for (const Case& c : cases) {
        test::LogCapture capture(QStringLiteral("vesko.app=true"));
        InstanceLock lock(c.folder);
        EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::unavailable);
        const auto lines = capture.lines("vesko.app");
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_EQ(lines[0].text, c.expected);
    }

    // A folder that can be made gives the lock, and says nothing.
    test::LogCapture capture(QStringLiteral("vesko.app=true"));
    InstanceLock lock(QDir(home.path()).filePath(QStringLiteral("data")));
    EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::acquired);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

} // namespace
} // namespace vesko
