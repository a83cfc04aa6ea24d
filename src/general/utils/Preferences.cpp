#include "general/utils/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex customMutex;
std::optional<QString> customResourcePath;
} // namespace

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
