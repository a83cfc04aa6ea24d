#include "general/utils/LessonResource.h"

#include "general/utils/FolderTask.h"
#include "general/utils/Preferences.h"
#include "general/utils/logger/Log.h"

#include <QDir>

namespace {

bool liesUnder(const QString &candidate, const QString &root)
{
    QString prefix = QDir::cleanPath(root);
    if (prefix.isEmpty())
        return false;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(candidate);
    return cleaned.startsWith(prefix) && cleaned.size() > prefix.size();
}

} // namespace

QString LessonResource::lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

bool LessonResource::isSafePathComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::optional<QString> LessonResource::folderName() const
{
    const std::optional<QString> material = mid();
    // An empty id goes to "common" too: under an empty folder name the file would lie loose in the
    // resource root, which clearing the folder in the settings leaves alone, so it could never be cleared.
    if (!material || material->isEmpty())
        return QStringLiteral("common");
    if (!isSafePathComponent(*material))
        return std::nullopt;
    return *material;
}

QString LessonResource::localFolder() const
{
    const QString root = Preferences::resourcePath();
    const std::optional<QString> folder = folderName();
    return folder ? root + QLatin1Char('/') + *folder : root;
}

std::optional<QString> LessonResource::localPath() const
{
    const std::optional<QString> remote = path();
    if (!remote || remote->isEmpty())
        return std::nullopt;
    const QString root = Preferences::resourcePath();
    const std::optional<QString> folder = folderName();
    const QString file = lastPathComponent(*remote);
    if (folder && isSafePathComponent(file)) {
        const QString candidate = root + QLatin1Char('/') + *folder + QLatin1Char('/') + file;
        if (liesUnder(candidate, root))
            return candidate;
    }
    logWarning(QStringLiteral("resource %1 has an unsafe material id or file name, ignored (mid: %2, path: %3)")
                   .arg(id().value_or(QString()), mid().value_or(QString()), *remote));
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> LessonResource::pathAndLocal() const
{
    const std::optional<QString> remote = path();
    if (!remote)
        return std::nullopt;
    const std::optional<QString> local = localPath();
    if (!local)
        return std::nullopt;
    return std::make_pair(*remote, *local);
}

bool LessonResource::isDownloaded() const
{
    // An empty address names no file, the same as no address: nothing to fetch.
    const std::optional<QString> remote = path();
    if (!remote || remote->isEmpty())
        return true;
    const std::optional<QString> local = localPath();
    return local && FolderTask::fileExists(*local);
}

bool LessonResource::isChecksum(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QString LessonResource::checksum() const
{
    const QString value = md5().value_or(QString());
    return isChecksum(value) ? value : QString();
}
