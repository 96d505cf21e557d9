#include "platform/qt/QSettingsDefaults.h"

#include "core/PrivateFiles.h"

namespace vesko {

QSettingsDefaults::QSettingsDefaults()
    : m_settings(QStringLiteral("Vesko"), QStringLiteral("Vesko")) {
    // Made private before the first write: later saves keep the file's mode.
    private_files::ensureFileInOwnFolder(m_settings.fileName().toStdString());
}

QSettingsDefaults::QSettingsDefaults(const QString& iniPath)
    : m_settings(iniPath, QSettings::IniFormat) {}

bool QSettingsDefaults::contains(const QString& key) const {
    return m_settings.contains(key);
}

std::optional<std::int64_t> QSettingsDefaults::integer(const QString& key) const {
    const QVariant value = m_settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<QString> QSettingsDefaults::string(const QString& key) const {
    const QVariant value = m_settings.value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

// Written through at once, so that a crash or a kill loses no choice of the user.
void QSettingsDefaults::setInteger(const QString& key, std::int64_t value) {
    m_settings.setValue(key, static_cast<qlonglong>(value));
    m_settings.sync();
}

void QSettingsDefaults::setString(const QString& key, const QString& value) {
    m_settings.setValue(key, value);
    m_settings.sync();
}

} // namespace vesko
