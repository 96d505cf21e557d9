/*
 * Checks which of three folders is taken for resources, and that single files are looked up in it.
 * The first test passes the candidates as arguments and creates the installed folder halfway, so
 * the same call gives two answers.
 */
#include "platform/ResourceDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesko {
namespace {

TEST(ResourceDir, EnvironmentThenInstalledThenBuildTree) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString exeDir = root.filePath("prefix/bin");
    const QString installed = root.filePath("prefix/share/vesko");
    const QString buildTree = root.filePath("build/resources");
    ASSERT_TRUE(QDir().mkpath(exeDir));

    // Neither this folder nor the build tree is ever created: both are returned without existing,
    // while the installed one counts only once it is there.
    EXPECT_EQ(resolveResourceDir(root.filePath("mine"), exeDir, buildTree), root.filePath("mine"));
    EXPECT_EQ(resolveResourceDir(QString(), exeDir, buildTree), buildTree);
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(resolveResourceDir(QString(), exeDir, buildTree), installed);
    EXPECT_EQ(resolveResourceDir(root.filePath("mine"), exeDir, buildTree), root.filePath("mine"));
}

TEST(ResourceDir, ResourcePathOnlyForExistingFiles) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile file(root.filePath("dict.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Process-wide state, so the test unsets it at the end.
    qputenv("VESKO_RESOURCE_DIR", root.path().toLocal8Bit());

    EXPECT_EQ(resourceDir(), QDir::cleanPath(root.path()));
    EXPECT_EQ(resourcePath("dict.sqlite"), QDir(root.path()).filePath("dict.sqlite"));
    EXPECT_TRUE(resourcePath("hanzi-writer.min.js").isEmpty());
    qunsetenv("VESKO_RESOURCE_DIR");
}

} // namespace
} // namespace vesko
