#include "general/utils/Preferences.h"

#include "general/utils/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex customMutex;
std::optional<QString> customResourcePath;
namespace DeviceKey {
const QString shouldTesting = QStringLiteral("kShouldTestingDeviceKey");
const QString microphone = QStringLiteral("kTestingDeviceMicrophoneKey");
const QString player = QStringLiteral("kTestingDevicePlayerKey");
const QString camera = QStringLiteral("kTestingDeviceCameraKey");
} // namespace DeviceKey

std::optional<LearnDevice> readDevice(const QString &key)
{
    const auto data = UserDefaults::standard().dataValue(key);
    if (!data)
        return std::nullopt;
    return LearnDevice::unarchive(*data);
}

void writeDevice(const QString &key, const std::optional<LearnDevice> &device)
{
    if (!device)
        return;
    UserDefaults::standard().setValue(key, device->archive());
    UserDefaults::standard().synchronize();
}

} // namespace

bool Preferences::shouldTestingDevice()
{
    return UserDefaults::standard().boolValue(DeviceKey::shouldTesting).value_or(true);
}

void Preferences::setShouldTestingDevice(bool value)
{
    UserDefaults::standard().setBool(DeviceKey::shouldTesting, value);
    UserDefaults::standard().synchronize();
}

std::optional<LearnDevice> Preferences::testingMicrophoneDevice()
{
    return readDevice(DeviceKey::microphone);
}

void Preferences::setTestingMicrophoneDevice(const std::optional<LearnDevice> &device)
{
    writeDevice(DeviceKey::microphone, device);
}

std::optional<LearnDevice> Preferences::testingPlayerDevice()
{
    return readDevice(DeviceKey::player);
}

void Preferences::setTestingPlayerDevice(const std::optional<LearnDevice> &device)
{
    writeDevice(DeviceKey::player, device);
}

std::optional<LearnDevice> Preferences::testingCameraDevice()
{
    return readDevice(DeviceKey::camera);
}

void Preferences::setTestingCameraDevice(const std::optional<LearnDevice> &device)
{
    writeDevice(DeviceKey::camera, device);
}

QString Preferences::resourcePath()
{
    {
        QMutexLocker lock(&customMutex);
        if (customResourcePath)
            return *customResourcePath;
    }
    return defaultResourcePath();
}

void Preferences::setResourcePath(const std::optional<QString> &path)
{
    QMutexLocker lock(&customMutex);
    if (path && !path->isEmpty())
        customResourcePath = path;
    else
        customResourcePath.reset();
}

QString Preferences::defaultResourcePath()
{
    static const QString path = [] {
        QString desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
        // Servers and minimal desktops often have no Desktop folder at all: use home instead of
        // creating one (or, with no location at all, of landing at "/PemVo").
        if (!desktop.isEmpty() && !QFileInfo(desktop).isDir())
            desktop.clear();
        return defaultResourcePathFor(desktop, QDir::homePath());
    }();
    return path;
}

QString Preferences::defaultResourcePathFor(const QString &desktop, const QString &home)
{
    return (desktop.isEmpty() ? home : desktop) + QStringLiteral("/PemVo");
}
