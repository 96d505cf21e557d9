#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vesko {

// The user's persistent preferences (hot key, UI language, device fallback identifier).
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual bool contains(const QString& key) const = 0;
    // None when the key is absent or its value is not a whole number.
    virtual std::optional<std::int64_t> integer(const QString& key) const = 0;
    // None when the key is absent.
    virtual std::optional<QString> string(const QString& key) const = 0;

    virtual void setInteger(const QString& key, std::int64_t value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
};

} // namespace vesko
