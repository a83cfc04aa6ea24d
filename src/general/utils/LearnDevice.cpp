/*
 * Turns a media device into a compact JSON object and back. The object carries a class name, which
 * reading checks against a list of accepted names before it looks at the fields. The device type
 * travels as text, and both directions use the same conversion function for it.
 */
#include "general/utils/LearnDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString kClassKey = QStringLiteral("$class");

// Archives written by any of the application's editions read back as devices.
const QStringList &knownClassNames()
{
    // archiveClassName must stay in this list, or unarchive() would refuse what archive() writes.
    // Dropping a name makes the archives stored under it unreadable.
    static const QStringList names{
        QStringLiteral("PemvoMacForTeacher.LearnDevice"),
        QStringLiteral("Pemvo_Quillet_Debug_.LearnDevice"),
        QStringLiteral("Pemvo_Quillet_Internal_.LearnDevice"),
        QStringLiteral("Pemvo_Quillet.LearnDevice"),
    };
    return names;
}

} // namespace

const QString LearnDevice::archiveClassName = QStringLiteral("PemvoMacForTeacher.LearnDevice");

QString deviceTypeRawValue(DeviceType type)
{
    // These texts are the stored form. After a change to one, older archives holding it would read
    // back as a microphone.
    switch (type) {
    case DeviceType::Microphone:
        return QStringLiteral("Microphone");
    case DeviceType::Speaker:
        return QStringLiteral("Speaker");
    case DeviceType::Camera:
        return QStringLiteral("Camera");
    }
    return QStringLiteral("Microphone");
}

std::optional<DeviceType> deviceTypeFromRawValue(const QString &raw)
{
    // A new device type has to be added to this list too, or its text is never recognised. The
    // comparison is case-sensitive: "camera" gives none.
    for (DeviceType type : {DeviceType::Microphone, DeviceType::Speaker, DeviceType::Camera}) {
        if (raw == deviceTypeRawValue(type))
            return type;
    }
    return std::nullopt;
}

QByteArray LearnDevice::archive() const
{
    QJsonObject object;
    object.insert(kClassKey, archiveClassName);
    object.insert(QStringLiteral("deviceId"), deviceId);
    object.insert(QStringLiteral("deviceName"), deviceName);
    object.insert(QStringLiteral("deviceType"), deviceTypeRawValue(deviceType));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LearnDevice> LearnDevice::unarchive(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Broken JSON gives a null document, which is no object, so it ends here as well.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-text class entry reads as an empty string, which is not in the list.
    if (!knownClassNames().contains(object.value(kClassKey).toString()))
        return std::nullopt;
    LearnDevice device;
    device.deviceId = object.value(QStringLiteral("deviceId")).toString();
    device.deviceName = object.value(QStringLiteral("deviceName")).toString();
    // An unknown or absent type does not reject the archive; the device keeps its id and name and
    // counts as a microphone.
    device.deviceType =
        deviceTypeFromRawValue(object.value(QStringLiteral("deviceType")).toString()).value_or(DeviceType::Microphone);
    return device;
}
