#pragma once

#include "platform/UserDefaults.h"

#include <QVariant>

#include <map>

namespace vesko {

// In-memory defaults; values can be set raw to play hand-edited or foreign settings.
class FakeUserDefaults final : public UserDefaults {
public:
    bool contains(const QString& key) const override { return m_values.count(key) != 0; }
    std::optional<std::int64_t> integer(const QString& key) const override;
    std::optional<QString> string(const QString& key) const override;
    void setInteger(const QString& key, std::int64_t value) override;
    void setString(const QString& key, const QString& value) override;

    void setRaw(const QString& key, const QVariant& value) { m_values[key] = value; }
    QVariant raw(const QString& key) const;

private:
    std::map<QString, QVariant> m_values;
};

} // namespace vesko
