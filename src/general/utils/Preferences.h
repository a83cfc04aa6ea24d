#pragma once

#include "general/utils/LearnDevice.h"

#include <QString>

#include <optional>

// Settings that are not tied to the account. A namespace of static properties; never instantiated.
class Preferences
{
public:
    Preferences() = delete;

    // Whether the automatic device test is still due; true until it has run once.
    static bool shouldTestingDevice();
    static void setShouldTestingDevice(bool value);

    // The devices the teacher chose. Setting none keeps what is stored.
    static std::optional<LearnDevice> testingMicrophoneDevice();
    static void setTestingMicrophoneDevice(const std::optional<LearnDevice> &device);
    static std::optional<LearnDevice> testingPlayerDevice();
    static void setTestingPlayerDevice(const std::optional<LearnDevice> &device);
    static std::optional<LearnDevice> testingCameraDevice();
    static void setTestingCameraDevice(const std::optional<LearnDevice> &device);

    // The root folder of downloaded courseware: the folder chosen in the settings while this
    // process runs, else the default root. Never empty. The folder is neither created nor checked.
    static QString resourcePath();
    // Holds `path` as the root for the rest of the run (never written to the settings file).
    // None, or an empty text, clears the choice so that the default root applies again.
    static void setResourcePath(const std::optional<QString> &path);

    // The default root, worked out once per process: the user's Desktop folder + "/PemVo", or
    // the home folder + "/PemVo" when there is no Desktop folder.
    static QString defaultResourcePath();
    // The rule behind defaultResourcePath(), for a given desktop location ("" when the system
    // names none, or when it does not exist) and home folder.
    static QString defaultResourcePathFor(const QString &desktop, const QString &home);
};
