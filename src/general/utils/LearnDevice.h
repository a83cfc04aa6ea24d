#pragma once
// One media device (microphone, speaker or camera) as the device test and the classroom see it,
// and its archived form in the preferences.

#include <QByteArray>
#include <QString>

#include <optional>

enum class DeviceType { Microphone, Speaker, Camera };

QString deviceTypeRawValue(DeviceType type);
// Exact match of "Microphone", "Speaker" or "Camera"; anything else gives none.
std::optional<DeviceType> deviceTypeFromRawValue(const QString &raw);

struct LearnDevice
{
    QString deviceId;
    QString deviceName;
    DeviceType deviceType = DeviceType::Microphone;

    // The class name under which this edition writes its archives.
    static const QString archiveClassName;

    // A self-describing archive (JSON) with the class name and the three texts.
    QByteArray archive() const;
    // Reads an archive written by this or an earlier edition; none for unreadable data or an
    // archive of another class. Missing or mistyped fields take their initial values.
    static std::optional<LearnDevice> unarchive(const QByteArray &data);
};
