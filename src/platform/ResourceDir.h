#pragma once

#include <QString>

namespace vesko {

// The folder holding dict.sqlite, hanzi-writer.min.js and the licences: VESKO_RESOURCE_DIR when
// set, else <exe>/../share/vesko when it exists, else the build tree's resources folder.
QString resourceDir();

// The rule itself, apart from the environment and the file system's answer, for tests.
QString resolveResourceDir(const QString& environmentValue, const QString& executableDir,
                           const QString& buildTreeDir);

// The named resource's path inside resourceDir(); empty when no such file exists.
QString resourcePath(const QString& name);

} // namespace vesko
