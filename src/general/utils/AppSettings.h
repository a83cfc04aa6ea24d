#pragma once
// The deployment's settings: an environment variable first, then the application's settings file
// ("pemvo.ini" in the application's config folder, or the file PEMVO_CONFIG names), e.g.
//
//   [Domain]  apiUrl=…  webUrl=…
//   [Broker]  url=mqtt://127.0.0.1:1883
//   [Crash]   identifier=…  url=…

#include <QString>

namespace AppSettings {

// The settings file's path; empty when the system names no config folder.
QString filePath();

struct Setting
{
    QString value;  // trimmed; empty when set nowhere
    QString source; // the variable's name, or the file and key, for messages
};

// `environmentName` when set and not empty, else `key` ("Group/name") of the settings file.
Setting value(const char *environmentName, const QString &key);

} // namespace AppSettings
