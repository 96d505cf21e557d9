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

// One UI text in the three languages, for a text that is written once and built in several
// places; Localization::text picks the literal of the language in force.
struct LocalizedText {
    QString vi;
    QString zh;
    QString en;
};

} // namespace vesko
