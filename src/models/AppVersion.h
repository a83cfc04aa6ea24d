#pragma once
// The service's description of the newest application version ("/Public/pcNewUpdate").

#include <QJsonObject>
#include <QString>

#include <optional>

struct AppVersion
{
    std::optional<QString> lastVersion;
    std::optional<QString> forceVersion;
    std::optional<QString> noNeedVersion;
    std::optional<QString> updateLog;
    std::optional<QString> fileSHA1;
    std::optional<QString> downLoadMainUrl;
    std::optional<QString> downLoadBackupUrl;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QString> md5;

    AppVersion() = default;
    // From the answer's "data" object; with none every field is absent.
    explicit AppVersion(const std::optional<QJsonObject> &data);

    // Whether `lastVersion` orders after `runningVersion` with digit runs compared by value
    // (1.10 is newer than 1.9).
    bool hasNewerVersion(const QString &runningVersion) const;

    // The comparison behind hasNewerVersion: negative, zero or positive like strcmp.
    static int compareNumerically(const QString &left, const QString &right);
};
