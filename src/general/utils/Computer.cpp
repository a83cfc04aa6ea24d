/*
 * Reads facts about the host from sysfs, sysconf, Qt and the machine-id files. Accessors that keep
 * their value do so in a function-local static, so the first call does the work and fixes the
 * answer for the run, even when that answer is a failure. Parsing and derivation sit in functions
 * that take their input as arguments and hold no state.
 */
#include "general/utils/Computer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageAuthenticationCode>
#include <QScreen>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <cctype>

#include <unistd.h>

namespace {

// None means the file could not be opened; an empty file gives an empty array instead.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

// Sixteen bytes, the length appSpecificUuid() insists on. Changing them changes the id of every
// machine.
QByteArray Computer::applicationId()
{
    return QByteArray::fromHex("cf33b1e488cd4343a7b6d5998bf01ef2");
}

QString Computer::modelFromData(const std::optional<QByteArray> &data)
{
    if (!data)
        return QStringLiteral("None");
    QByteArray bytes = *data;
    // sysfs ends each value with a line feed; it is not part of the name.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of waiting for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy and the conversion happens when its result becomes a QString, so hasError()
    // has to be asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("None");
    return text;
}

QString Computer::model()
{
    static const QString value = modelFromData(readFile(QStringLiteral("/sys/class/dmi/id/product_name")));
    return value;
}

std::optional<QString> Computer::hostName()
{
    static const std::optional<QString> value = []() -> std::optional<QString> {
        const QString name = QSysInfo::machineHostName();
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }();
    return value;
}

QString Computer::currentOsVersion()
{
    return QSysInfo::prettyProductName();
}

QString Computer::osVersion()
{
    static const QString value = currentOsVersion();
    return value;
}

int Computer::processorCount()
{
    // sysconf() gives -1 on failure, hence the floor of 1. This counts configured processors,
    // activeProcessorCount() those online.
    static const int value = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_CONF)));
    return value;
}

int Computer::activeProcessorCount()
{
    static const int value = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    return value;
}

quint64 Computer::physicalMemory()
{
    static const quint64 value = [] {
        // Either value can be -1, which ends in 0. Both are widened before multiplying so that the
        // product is formed in 64 bits.
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : quint64(0);
    }();
    return value;
}

// Both sizes stay unset when the folder does not exist or its file system is not ready; a negative
// count leaves only its own size unset.
Computer::DiskSizes Computer::diskSizes(const QString &path)
{
    if (!QDir(path).exists())
        return {};
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return {};
    DiskSizes sizes;
    if (storage.bytesTotal() >= 0)
        sizes.total = quint64(storage.bytesTotal());
    if (storage.bytesFree() >= 0)
        sizes.free = quint64(storage.bytesFree());
    return sizes;
}

std::optional<quint64> Computer::diskTotalSize()
{
    static const std::optional<quint64> value = diskSizes(QDir::homePath()).total;
    return value;
}

std::optional<quint64> Computer::diskFreeSize()
{
    static const std::optional<quint64> value = diskSizes(QDir::homePath()).free;
    return value;
}

bool Computer::isRetina()
{
    // Without a QGuiApplication or a screen the answer is false and stays so for the run, so the
    // first call belongs after both exist.
    static const bool value = [] {
        const QScreen *screen =
            qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
        return screen && isRetinaScale(screen->devicePixelRatio());
    }();
    return value;
}

std::optional<QString> Computer::appSpecificUuid(const QByteArray &machineIdText, const QByteArray &appId)
{
    // The same derivation as sd_id128_get_machine_app_specific(): HMAC-SHA256 of the application id
    // keyed with the machine id, cut to 128 bits and marked as a version 4 UUID. The machine id
    // itself never leaves the machine.
    const QByteArray hex = machineIdText.trimmed();
    if (hex.size() != 32 || appId.size() != 16)
        return std::nullopt;
    // fromHex() skips characters that are not hex digits, so a malformed id would give a shorter
    // key instead of an error. Each digit is checked first.
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    const QByteArray machineId = QByteArray::fromHex(hex);
    if (machineId == QByteArray(16, '\0'))
        return std::nullopt;
    QByteArray id = QMessageAuthenticationCode::hash(appId, machineId, QCryptographicHash::Sha256).left(16);
    // Byte 6 keeps its low four bits under version 4, so 0xAB becomes 0x4B. Byte 8 keeps its low
    // six bits under the variant bits 10, so 0xFF becomes 0xBF.
    id[6] = char((id[6] & 0x0F) | 0x40);
    id[8] = char((id[8] & 0x3F) | 0x80);
    const QByteArray text = id.toHex().toUpper();
    return QString::fromLatin1(text.mid(0, 8) + '-' + text.mid(8, 4) + '-' + text.mid(12, 4) + '-' + text.mid(16, 4)
                               + '-' + text.mid(20, 12));
}

std::optional<QString> Computer::uuid()
{
    static const std::optional<QString> value = []() -> std::optional<QString> {
        // A file that cannot be opened or holds no usable id lets the loop go on to the next.
        for (const QString &path : {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}) {
            if (const auto text = readFile(path)) {
                if (auto derived = appSpecificUuid(*text, applicationId()))
                    return derived;
            }
        }
        return std::nullopt;
    }();
    return value;
}
