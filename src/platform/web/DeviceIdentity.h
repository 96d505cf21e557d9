#pragma once
// The device identifier that names this machine to the web service: an identifier of our own
// derived from the machine id (the raw machine id never leaves the machine), or, where there is
// no usable machine id, a random one made once and kept in the user's settings.
//
// It is computed afresh at every use; both sources are stable, so the value does not change.

#include <QSettings>
#include <QString>

#include <optional>

namespace vesko {

class DeviceIdentity {
public:
    static constexpr const char* fallbackKey = "vesko.deviceFallbackID";
    static constexpr const char* machineIdPath = "/etc/machine-id";

    // The identifier, from the machine id at `machineIdFile`, else the fallback in `settings`.
    static QString identifier(QSettings& settings,
                              const QString& machineIdFile = QLatin1String(machineIdPath));

private:
    // The machine's own identifier made specific to this application, as an upper-case UUID;
    // none when the file is missing or does not hold a 128-bit hexadecimal id.
    static std::optional<QString> hardwareUUID(const QString& machineIdFile);
    // The stored fallback as stored (even empty); otherwise a new random UUID, stored first.
    static QString persistedFallback(QSettings& settings);
};

} // namespace vesko
