#pragma once
// A PulseAudio server of one test program's own (scripts/virtual-audio.sh: a speaker
// "PemVo-Speaker" and a microphone "PemVo-Microphone" hearing a tone), in a private folder,
// stopped and removed when the program ends. Never a server other processes use: each device a
// test plugs in or out makes Qt 6.4 print a critical in every process connected to it (see
// PluggedSoundDevices), and one program ending must not stop a server another still uses.
//
//   testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();
//   ...
//   qputenv("PULSE_SERVER", soundServer->address(&why).toUtf8());   // before QtMultimedia connects

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

class VirtualSoundServer : public ::testing::Environment
{
public:
    // The program's server, registered with gtest (which owns it) on the first call: call it
    // during static initialisation, before the tests run.
    static VirtualSoundServer *forThisProgram();

    // Its PULSE_SERVER address, the server started on first use; empty, with what the script
    // said in `why`, when there is none.
    QString address(QString *why);
    // Runs pactl against it; what pactl printed.
    QString pactl(const QStringList &arguments);
    // Stops the server's process (SIGSTOP): it accepts connections and answers nothing. Resumed by
    // resume, and at the latest after the last test.
    bool pause();
    bool resume();

    void TearDown() override;

private:
    VirtualSoundServer() = default;
    qint64 pid() const;
    static QString virtualAudio(const QString &command, const QString &folder);

    QString m_ownFolder;
    QString m_address;
    bool m_paused = false;
};

// Devices a test plugs into the program's sound server, unplugged again by unplugAll (or when it
// goes). Qt 6.4 frees the device of GStreamer's "device-removed" message before the message itself
// (GstMessageDeviceRemoved, seen in gdb): one known critical on the main thread for a device that
// goes, accepted there only, and no more times than devices were plugged.
class PluggedSoundDevices
{
public:
    explicit PluggedSoundDevices(VirtualSoundServer *server) : m_server(server) {}
    ~PluggedSoundDevices() { unplugAll({}); }
    PluggedSoundDevices(const PluggedSoundDevices &) = delete;
    PluggedSoundDevices &operator=(const PluggedSoundDevices &) = delete;

    // Loads a module that adds `devices` devices (a null sink: 2 with its monitor; a source: 1);
    // whether it loaded.
    bool plug(const QStringList &arguments, int devices);
    // Unloads every module, newest first, then runs the event loop until `gone` holds (the lists
    // have let the devices go; at most 20 s) and no known critical has come for half a second, the
    // known critical accepted meanwhile; whether `gone` held.
    bool unplugAll(const std::function<bool()> &gone);

private:
    VirtualSoundServer *const m_server;
    QStringList m_modules;
    int m_devices = 0;
};

// Points this process's PulseAudio clients at `server` for a test that must meet it first:
// QtMultimedia connects once per process, so the switch holds only where no other test of the
// process ran before (ctest runs each test alone), or where an earlier one switched already.
struct OwnSoundServer
{
    explicit OwnSoundServer(VirtualSoundServer *server);

    QString why;     // why there is no server, when address is empty
    QString address; // the server's PULSE_SERVER address
    bool switched = false;
    QString runServer; // the run's server, for the programs a test starts

    // Why a test on its own server cannot run here; empty when it can.
    std::string whyNot() const;
    // The sink-inputs playing on the server from a client (a player), not from a module.
    static int playingClients(VirtualSoundServer *server);
};

// A name for a device a test plugs in, with this process's id, so that it says whose it is.
QString ownDeviceName(const char *name);

} // namespace testsupport
