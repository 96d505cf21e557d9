#include "platform/web/DeviceIdentity.h"

#include <QByteArray>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUuid>

namespace vesko {

namespace {

// Fixed for this application: the machine id is mixed with it so that the identifier we send
// cannot be matched with the machine id or with what other applications derive from it.
constexpr unsigned char kApplicationId[16] = {0xbf, 0x09, 0x21, 0x08, 0x86, 0x56, 0x43, 0xfd,
                                              0x95, 0x50, 0x3e, 0x1f, 0xf5, 0xb5, 0xd0, 0x54};

std::optional<QByteArray> readMachineId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(64).trimmed();
    if (text.size() != 32) return std::nullopt;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return std::nullopt;
    }
    const QByteArray id = QByteArray::fromHex(text);
    // An all-zero id is systemd's "not set".
    if (id.count('\0') == id.size()) return std::nullopt;
    return id;
}

} // namespace

std::optional<QString> DeviceIdentity::hardwareUUID(const QString& machineIdFile) {
    const auto machineId = readMachineId(machineIdFile);
    if (!machineId) return std::nullopt;
    // The application-specific id of systemd (sd_id128_get_machine_app_specific): HMAC-SHA256
    // with the machine id as key over the application id, cut to 128 bits and marked as a
    // version 4 UUID.
    const QByteArray appId(reinterpret_cast<const char*>(kApplicationId), sizeof kApplicationId);
    QByteArray id =
        QMessageAuthenticationCode::hash(appId, *machineId, QCryptographicHash::Sha256).left(16);
    id[6] = static_cast<char>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<char>((id[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(id).toString(QUuid::WithoutBraces).toUpper();
}

QString DeviceIdentity::persistedFallback(QSettings& settings) {
    const QVariant stored = settings.value(QLatin1String(fallbackKey));
    if (stored.typeId() == QMetaType::QString) return stored.toString();
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    settings.setValue(QLatin1String(fallbackKey), fresh);
    settings.sync();
    return fresh;
}

QString DeviceIdentity::identifier(QSettings& settings, const QString& machineIdFile) {
    if (auto uuid = hardwareUUID(machineIdFile)) return *uuid;
    return persistedFallback(settings);
}

} // namespace vesko
