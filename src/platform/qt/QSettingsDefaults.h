#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>

namespace vesko {

// QSettings of organisation "Vesko", application "Vesko" (~/.config/Vesko/Vesko.conf).
class QSettingsDefaults final : public UserDefaults {
public:
    QSettingsDefaults();
    // An INI file of its own, for tests.
    explicit QSettingsDefaults(const QString& iniPath);

    bool contains(const QString& key) const override;
    std::optional<std::int64_t> integer(const QString& key) const override;
    std::optional<QString> string(const QString& key) const override;
    void setInteger(const QString& key, std::int64_t value) override;
    void setString(const QString& key, const QString& value) override;

private:
    QSettings m_settings;
};

} // namespace vesko
