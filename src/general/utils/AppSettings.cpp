/*
 * Looks a setting up in the environment and then in an INI file, and returns the text together
 * with the place it came from. Nothing is kept between calls, so each one looks at the variables
 * and the file again.
 */
#include "general/utils/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace AppSettings {

QString filePath()
{
    // Returned as given, with no check that the file exists; value() makes that check.
    const QString explicitPath = qEnvironmentVariable("PEMVO_CONFIG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("pemvo.ini"));
}

Setting value(const char *environmentName, const QString &key)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName).trimmed();
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, QString::fromLatin1(environmentName)};
    const QString file = filePath();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        const QString fromFile = QSettings(file, QSettings::IniFormat).value(key).toString().trimmed();
        if (!fromFile.isEmpty())
            return {fromFile, file + QLatin1Char(' ') + key};
    }
    return {};
}

} // namespace AppSettings
