#pragma once

#include "general/utils/ResourceType.h"

#include <QString>

#include <optional>
#include <utility>

// What every downloadable courseware record (PDF, audio, video) offers, and the one rule that
// places its file on disk:
//
//   <Preferences::resourcePath()>/<mid, or "common">/<last path component of path>
//
// so the file of material 1024 at ".../res/1024/unit1.pdf" lives at "<root>/1024/unit1.pdf".
// Nothing is cached: every call reads the record and the current root.
//
// The material id and the file name come from the service, so they are checked before they
// become a path. A material id that is absent or empty names the "common" folder. A material id
// or file name that is ".", "..", or holds "/", "\" or NUL (and an empty file name) is unsafe,
// and so is any result that would not lie under the root. An unsafe resource:
//   - has no local path and no path pair, so nothing is ever downloaded or opened for it;
//   - is not downloaded (isDownloaded() is false: its file can never be present);
//   - has the root itself as its folder (opening it still works, nothing leaves the root);
//   - is logged at warning level each time its path is asked for.
class LessonResource
{
public:
    virtual ~LessonResource() = default;

    virtual std::optional<QString> id() const = 0;
    virtual void setId(const std::optional<QString> &id) = 0;
    // The id of the material the resource belongs to; names its folder.
    virtual std::optional<QString> mid() const = 0;
    virtual void setMid(const std::optional<QString> &mid) = 0;
    virtual std::optional<QString> name() const = 0;
    virtual void setName(const std::optional<QString> &name) = 0;
    virtual std::optional<ResourceType> type() const = 0;
    virtual void setType(const std::optional<ResourceType> &type) = 0;
    // The remote path (a URL); its last path component names the local file.
    virtual std::optional<QString> path() const = 0;
    virtual void setPath(const std::optional<QString> &path) = 0;
    // The file's checksum as the service gives it.
    virtual std::optional<QString> md5() const = 0;
    virtual void setMd5(const std::optional<QString> &md5) = 0;

    // The folder of the resource's file (not created here). Never empty.
    QString localFolder() const;
    // The local file; none without a remote path, or when the resource is unsafe.
    std::optional<QString> localPath() const;
    // (remote path, local path) for the downloader; none when localPath() is none.
    std::optional<std::pair<QString, QString>> pathAndLocal() const;
    // The record's MD5 when it is a checksum (isChecksum()), else empty: the downloader stores the
    // file only when it matches. Never read to decide whether a file is downloaded.
    QString checksum() const;
    // Whether the local file (or a folder of that name) is there. A resource without a remote
    // path counts as present; an unsafe one as missing.
    bool isDownloaded() const;

    // Everything after the last "/" once trailing "/" are removed (query and fragment included);
    // "/" for a path made only of "/", the text itself when it holds no "/".
    static QString lastPathComponent(const QString &path);
    // Whether `text` is an MD5 checksum: 32 hexadecimal digits, either case.
    static bool isChecksum(const QString &text);
    // Whether `name` can be used as one folder or file name under the root.
    static bool isSafePathComponent(const QString &name);

protected:
    LessonResource() = default;
    LessonResource(const LessonResource &) = default;
    LessonResource &operator=(const LessonResource &) = default;
    LessonResource(LessonResource &&) = default;
    LessonResource &operator=(LessonResource &&) = default;

private:
    // The folder name, or none when the material id is unsafe.
    std::optional<QString> folderName() const;
};
