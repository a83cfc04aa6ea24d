#pragma once

#include <QString>

// File-system steps on the resource folder and on single files. Every operation is static.
class FolderTask
{
public:
    FolderTask() = delete;

    // Whether a file or folder exists at `path`.
    static bool fileExists(const QString &path);
};
