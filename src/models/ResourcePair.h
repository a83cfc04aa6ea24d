#pragma once
// What the downloader needs of one courseware file: where it is fetched from, the local file it is
// stored in, and the record's MD5 checksum when it carries one (else empty).

#include <QString>

struct ResourcePair
{
    QString path;
    QString local;
    QString md5;

    bool operator==(const ResourcePair &other) const = default;
};
