#pragma once
// Sends the rolling log files to the service after a sign-in: each log file is zipped into an
// archive of its own beside it ("<log name>_<teacher id>_v<version>.zip") and the archives go in
// one multipart form to "/Public/pcLogUpload" with "source", "user_id" and "time". After a
// successful answer the start time is stored under "uploadTimeKey", the archives that were sent
// are removed and so are the log files they hold, except the file the logger is writing and any
// file that changed since it was zipped. One upload at a time: a second call while one runs is
// skipped.

#include "general/http/Domain.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <optional>

class UploadService;

class LogUploader : public QObject, public HttpURLConvertible
{
    Q_OBJECT

public:
    static LogUploader &shared();

    static constexpr const char *uploadTimeKey = "uploadTimeKey";
    static constexpr double dayLength = 86400.0;

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/Public/pcLogUpload"); }

    UploadService *uploadSerice();
    double uploadTime() const;
    void setUploadTime(double seconds);
    QString uploadURL() const { return urlString(); }
    bool isUploading() const { return m_uploading; }

    void upload();
    // Zips every log file; the archives written, absent when there is no log file.
    std::optional<QStringList> creatLogZip();

    // The archive path of a log file for a teacher and version.
    static QString archivePath(const QString &logFile, const QString &teacherId, const QString &version);

signals:
    // After each upload that was sent (tests wait on it).
    void uploadFinished(bool success);

private:
    explicit LogUploader(QObject *parent = nullptr);

    struct Zipped
    {
        QString logFile;
        QString archive;
        qint64 size = 0;
        QDateTime modified;
        bool live = false;
    };

    UploadService *m_uploadService = nullptr;
    QList<Zipped> m_zipped;
    bool m_uploading = false;
};
