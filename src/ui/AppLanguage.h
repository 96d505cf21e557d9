#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vesko {

// The UI language, in the order the settings window offers it.
enum class AppLanguage { vi, zh, en };

inline constexpr std::array<AppLanguage, 3> allAppLanguages{AppLanguage::vi, AppLanguage::zh,
                                                            AppLanguage::en};

QString rawValue(AppLanguage language);
// Exactly "vi", "zh" or "en"; anything else (also "EN") gives none.
std::optional<AppLanguage> appLanguageFromRaw(QStringView raw);

// One UI text in the three languages; the place that builds it picks one by the current language.
struct LocalizedText {
    QString vi;
    QString zh;
    QString en;

    const QString& in(AppLanguage language) const;
};

} // namespace vesko
