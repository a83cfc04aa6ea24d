#pragma once
// What the downloader needs of one courseware file: where it is fetched from and the local file
// it is stored in.

#include <QString>

struct ResourcePair
{
    QString path;
    QString local;

    bool operator==(const ResourcePair &other) const = default;
};
