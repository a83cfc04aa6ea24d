#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// File-system steps on the resource folder and on single files. Every operation is static and,
// apart from chooseFolder, synchronous and usable from any thread. Removing, copying and creating
// never report failure to the caller: a failure is logged at error level and the call returns.
class FolderTask
{
public:
    FolderTask() = delete;

    // Shows `path` with the desktop's default application (a folder opens in the file manager),
    // through QDesktopServices: the path travels as a file URL, never through a shell.
    static void openFolder(const QString &path);

    using FolderCompletion = std::function<void(const std::optional<QString> &path)>;
    // A folder chooser: shows its dialog and later calls the completion once, with the chosen
    // folder or none when cancelled. This library does not link QtWidgets, so the views layer
    // installs the real one (a QFileDialog for one existing folder, starting in the home folder,
    // new folders allowed, not a sheet of another window).
    using FolderChooser = std::function<void(FolderCompletion completion)>;
    static void setFolderChooser(FolderChooser chooser);
    // Lets the user choose one folder; without an installed chooser the completion gets none at
    // once (and an error line says why). Main thread only.
    static void chooseFolder(FolderCompletion completion);

    // Whether a file or folder exists at `path` (a symbolic link counts when its target exists).
    static bool fileExists(const QString &path);
    // The names (not paths) of the folder's entries, hidden ones included, one level deep;
    // none when `path` is no readable folder.
    static std::optional<QStringList> contentsOfFolder(const QString &path);
    // Removes the file or folder (with its contents) at `path`, if there is one. A symbolic link
    // is removed itself, never what it points to.
    static void removeFile(const QString &path);
    // Copies the file or folder at `sourcePath` to `destinationPath`, replacing what is there.
    static void copyItem(const QString &sourcePath, const QString &destinationPath);
    // Creates the folder and its missing parents, unless something exists at `path` already.
    static void creatFolder(const QString &path);
};
