// Zipping a log file, in a module of its own: QuaZip (with Qt's Core5Compat and bzip2) is loaded
// when logs are first zipped for upload, not when the application starts.
#include <JlCompress.h>

#include <QString>
#include <QtGlobal>

// Writes `file` into a new zip archive `archive`; false when it could not.
extern "C" Q_DECL_EXPORT bool pemvoCompressFile(const QString &archive, const QString &file)
{
    return JlCompress::compressFile(archive, file);
}
