#pragma once
// What the downloader needs of one courseware file: where it is fetched from, the local file it is
// stored in, and the record's MD5 checksum when it carries one (else empty).

#include <QList>
#include <QString>
#include <QStringList>

struct ResourcePair
{
    QString path;
    QString local;
    QString md5;

    bool operator==(const ResourcePair &other) const = default;
};

// The parallel lists the sequential download takes for a list of pairs.
struct DownloadLists
{
    QStringList files;
    QStringList destinations;
    QStringList checksums;

    static DownloadLists of(const QList<ResourcePair> &pairs)
    {
        DownloadLists lists;
        for (const ResourcePair &pair : pairs) {
            lists.files.append(pair.path);
            lists.destinations.append(pair.local);
            lists.checksums.append(pair.md5);
        }
        return lists;
    }
};
