/*
 * Keeps settings in a map of QVariants; the typed readers share raw() and convert through text, so
 * a value put in by setRaw() is parsed like one stored by a typed setter.
 */
#include "platform/fake/FakeUserDefaults.h"

namespace vesko {

std::optional<std::int64_t> FakeUserDefaults::integer(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    // Text parsing accepts a raw " 42 " as 42, while "abc" or the double 3.5 gives none instead of
    // 0.
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<QString> FakeUserDefaults::string(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void FakeUserDefaults::setInteger(const QString& key, std::int64_t value) {
    m_values[key] = QVariant::fromValue(static_cast<qlonglong>(value));
}

void FakeUserDefaults::setString(const QString& key, const QString& value) {
    m_values[key] = value;
}

// Returns an invalid QVariant for a missing key, without inserting it.
QVariant FakeUserDefaults::raw(const QString& key) const {
    auto found = m_values.find(key);
    return found == m_values.end() ? QVariant() : found->second;
}

} // namespace vesko
