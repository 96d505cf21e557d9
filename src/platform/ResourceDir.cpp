/*
 * Finds the data folder from an environment override, the installed layout or the build tree, and
 * looks files up in it. Nothing is cached here, so each call asks the environment and the file
 * system again.
 */
#include "platform/ResourceDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vesko {
namespace {

QString executableDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString resolveResourceDir(const QString& environmentValue, const QString& executableDir,
                           const QString& buildTreeDir) {
    // An override wins even when no such folder exists; resourcePath() then comes back empty.
    if (!environmentValue.isEmpty()) return QDir::cleanPath(environmentValue);
    const QString installed = QDir::cleanPath(executableDir + QStringLiteral("/../share/vesko"));
    // With an empty executableDir the candidate would start at the file system root, unrelated to
    // the program.
    if (!executableDir.isEmpty() && QFileInfo(installed).isDir()) return installed;
    return QDir::cleanPath(buildTreeDir);
}

QString resourceDir() {
    return resolveResourceDir(qEnvironmentVariable("VESKO_RESOURCE_DIR"), executableDir(),
                              QStringLiteral(VESKO_BUILD_TREE_RESOURCE_DIR));
}

QString resourcePath(const QString& name) {
    const QString path = QDir(resourceDir()).filePath(name);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace vesko
