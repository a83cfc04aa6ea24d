#include "general/utils/FolderTask.h"

#include <QFileInfo>

bool FolderTask::fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}
