/*
 * Wraps Qt's file classes for opening, listing, removing, copying and creating items, and passes
 * folder choosing on to an installed function. Copying builds on removal: copyItem() first rules
 * out the cases in which clearing the destination would harm the source, then removes the old item
 * and copies recursively. The installed chooser is the only shared state, and a mutex guards it.
 */
#include "general/utils/FolderTask.h"

#include "general/utils/logger/Log.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace {

QMutex chooserMutex;
FolderTask::FolderChooser installedChooser;

QString lastSystemError()
{
    // Reads errno, so call it right after the failed operation, before another call overwrites it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies one item; returns an error text, empty on success.
QString copyRecursively(const QString &source, const QString &destination)
{
    // Works depth first and stops at the first error; what was copied up to then stays in place.
    const QFileInfo info(source);
    // Links are tested before folders because isDir() follows them: a link to a folder would
    // otherwise be copied as a full folder. The new link gets the absolute target, so it still
    // points to the same item from another place.
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), destination))
            return QStringLiteral("could not create the link ") + destination;
        return {};
    }
    if (!info.isDir()) {
        QFile file(source);
        // QFile::copy() refuses to overwrite, which is why copyItem() clears the destination
        // first.
        if (!file.copy(destination))
            return file.errorString();
        return {};
    }
    // Creates one level only, so the parent of the destination must exist already.
    if (!QDir().mkdir(destination))
        return QStringLiteral("could not create ") + destination + QStringLiteral(": ") + lastSystemError();
    // Hidden and System bring in dot files and broken links; NoDotAndDotDot keeps the recursion
    // from entering the folder itself and its parent.
    const QStringList entries =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        const QString error = copyRecursively(source + QLatin1Char('/') + name, destination + QLatin1Char('/') + name);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

void FolderTask::openFolder(const QString &path)
{
    if (path.isEmpty()) {
        logError(QStringLiteral("openFolder: no path given"));
        return;
    }
    // The path is made absolute because a file URL has no current folder to be relative to.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        logError(QStringLiteral("openFolder: could not open ") + path);
}

void FolderTask::setFolderChooser(FolderChooser chooser)
{
    QMutexLocker lock(&chooserMutex);
    installedChooser = std::move(chooser);
}

void FolderTask::chooseFolder(FolderCompletion completion)
{
    FolderChooser chooser;
    {
        // Copied under the lock but called after it is released: the mutex is not recursive, so a
        // chooser that installs another one would otherwise deadlock.
        QMutexLocker lock(&chooserMutex);
        chooser = installedChooser;
    }
    if (!chooser) {
        logError(QStringLiteral("chooseFolder: no folder chooser installed"));
        if (completion)
            completion(std::nullopt);
        return;
    }
    chooser(std::move(completion));
}

bool FolderTask::fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<QStringList> FolderTask::contentsOfFolder(const QString &path)
{
    const QFileInfo info(path);
    // Execute permission is what allows entering a folder on Unix. An existing empty folder gives
    // an empty list, not none.
    if (path.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

void FolderTask::removeFile(const QString &path)
{
    if (!fileExists(path))
        return;
    const QFileInfo info(path);
    // isDir() is also true for a link to a folder; the link test sends it to the plain removal
    // below, so the target's contents survive.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(path).removeRecursively())
            logError(QStringLiteral("remove file error, error = could not remove every entry of ") + path);
        return;
    }
    QFile file(path);
    if (!file.remove())
        logError(QStringLiteral("remove file error, error = ") + file.errorString());
}

void FolderTask::copyItem(const QString &sourcePath, const QString &destinationPath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const QString destination = QFileInfo(destinationPath).absoluteFilePath();
    QString error;
    // exists() follows links and is false for a broken one; the second test still lets such a link
    // be copied as a link.
    if (!QFileInfo(sourcePath).exists() && !QFileInfo(sourcePath).isSymLink()) {
        error = QStringLiteral("no such file or folder");
    } else if (source == destination
               || (QFileInfo::exists(destination)
                   && QFileInfo(source).canonicalFilePath() == QFileInfo(destination).canonicalFilePath())) {
        // Replacing the destination would delete the source itself.
        error = QStringLiteral("source and destination are the same item");
    } else if (destination.startsWith(source + QLatin1Char('/'))) {
        // The added slash limits this to real descendants: from /a/b, the destination /a/b/c is
        // refused while /a/bc is allowed.
        error = QStringLiteral("cannot copy a folder into itself");
    } else {
        // This must come after all the checks above, since it deletes whatever is at the
        // destination.
        removeFile(destinationPath);
        error = copyRecursively(sourcePath, destinationPath);
    }
    if (!error.isEmpty())
        logError(QStringLiteral("copyItemAtPath: ") + sourcePath + QStringLiteral(" toPath: ") + destinationPath
                 + QStringLiteral(" failed, error = ") + error);
}

void FolderTask::creatFolder(const QString &path)
{
    // Anything at the path counts, so an ordinary file there also ends the call without a log
    // line.
    if (fileExists(path))
        return;
    // Cleared so that the logged text cannot come from an earlier, unrelated failure.
    errno = 0;
    if (!QDir().mkpath(path))
        logError(QStringLiteral("creatFolder: ") + path + QStringLiteral(" failed, error = ") + lastSystemError());
}
