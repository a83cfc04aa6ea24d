/*
 * Finds two credentials by collecting up to three candidates for each and taking the first that
 * has the right form. candidatesFor() only gathers values, while choose() applies the order,
 * checks the form and logs what it skips. Each public getter keeps its result in a function-local
 * static, so the sources are read on its first call and later changes to them go unnoticed until
 * the program restarts.
 */
#include "general/utils/LearnKeyCenter.h"

#include "general/utils/logger/Log.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#ifndef PEMVO_AGORA_APP_ID
// Used when the build defines no value, so that the code compiles without one.
#define PEMVO_AGORA_APP_ID ""
#endif
#ifndef PEMVO_AGORA_APP_CERTIFICATE
#define PEMVO_AGORA_APP_CERTIFICATE ""
#endif

bool LearnKeyCenter::isValidKey(const QString &value)
{
    // Upper-case digits and any other length fail, so a key pasted as "AB..." is refused, not
    // converted.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(value).hasMatch();
}

QString LearnKeyCenter::keysFilePath()
{
    // A configured path is taken as it stands; whether the file exists is checked in
    // candidatesFor().
    const QString configured = qEnvironmentVariable("PEMVO_KEYS_FILE");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pemvo/keys.ini");
}

LearnKeyCenter::Candidates LearnKeyCenter::candidatesFor(const char *environmentName, const QString &fileKey,
                                                         const char *buildValue)
{
    Candidates candidates;
    // A variable that is set but empty still counts as a candidate, so choose() warns about it
    // before going on.
    if (qEnvironmentVariableIsSet(environmentName))
        candidates.environment = qEnvironmentVariable(environmentName);
    const QString path = keysFilePath();
    if (QFileInfo::exists(path)) {
        const QSettings settings(path, QSettings::IniFormat);
        // The part before the slash is the INI section: "appId" is looked up under
        // [LearnKeyCenter].
        const QString key = QStringLiteral("LearnKeyCenter/") + fileKey;
        if (settings.contains(key))
            candidates.file = settings.value(key).toString();
    }
    // A null or empty build value adds no candidate and so causes no warning.
    if (buildValue && *buildValue)
        candidates.build = QString::fromLatin1(buildValue);
    return candidates;
}

QString LearnKeyCenter::choose(const QString &name, const Candidates &candidates)
{
    // The order of this array is the order of precedence.
    const std::pair<const char *, const std::optional<QString> *> sources[] = {
        {"environment", &candidates.environment},
        {"keys file", &candidates.file},
        {"build configuration", &candidates.build},
    };
    for (const auto &[source, value] : sources) {
        // An absent source is passed over silently; only a present but malformed value is logged,
        // and by name alone.
        if (!*value)
            continue;
        if (isValidKey(**value))
            return **value;
        logWarning(QStringLiteral("LearnKeyCenter: %1 from the %2 is not 32 lower-case hexadecimal characters; ignored")
                       .arg(name, QLatin1String(source)));
    }
    return QString();
}

QString LearnKeyCenter::appId()
{
    static const QString value = choose(
        QStringLiteral("appId"), candidatesFor("PEMVO_AGORA_APP_ID", QStringLiteral("appId"), PEMVO_AGORA_APP_ID));
    return value;
}

QString LearnKeyCenter::appCertificate()
{
    // Chosen independently of the app id, so the two may come from different sources.
    static const QString value = choose(
        QStringLiteral("appCertificate"),
        candidatesFor("PEMVO_AGORA_APP_CERTIFICATE", QStringLiteral("appCertificate"), PEMVO_AGORA_APP_CERTIFICATE));
    return value;
}
