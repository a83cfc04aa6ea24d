#pragma once
// What the machine is: each value is read once, on first use, and kept for the whole run (so the
// free disk space is the one at launch). Safe to read from any thread.

#include <QByteArray>
#include <QString>

#include <optional>

class Computer
{
public:
    Computer() = delete;

    static QString model(); // DMI product name; "None" when unreadable
    static std::optional<QString> hostName();
    static QString osVersion();
    static int processorCount();
    static int activeProcessorCount();
    static quint64 physicalMemory();               // bytes
    static std::optional<quint64> diskTotalSize(); // of the file system holding the home folder
    static std::optional<quint64> diskFreeSize();
    static bool isRetina();
    // The "Device-ID": an id of this machine for this application only (never the raw machine id),
    // the same on every run; absent without a machine id.
    static std::optional<QString> uuid();

    // Read at the call, not kept.
    static QString currentOsVersion();

    // The pieces behind the values above.
    static QString modelFromData(const std::optional<QByteArray> &data);
    static std::optional<QString> appSpecificUuid(const QByteArray &machineIdText, const QByteArray &appId);
    struct DiskSizes
    {
        std::optional<quint64> total;
        std::optional<quint64> free;
    };
    static DiskSizes diskSizes(const QString &path);
    static bool isRetinaScale(double scale) { return scale >= 2.0; }
    // The 128-bit id of this application that the device id is derived with.
    static QByteArray applicationId();
};
