#pragma once
// A PulseAudio server of one test program's own (scripts/virtual-audio.sh: a speaker
// "PemVo-Speaker" and a microphone "PemVo-Microphone" hearing a tone), in a private folder,
// stopped and removed when the program ends. Never a server other processes use: the devices a
// test plugs in or out would reach every process connected to it, and one program ending must
// not stop a server another still uses.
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
    // Ends the server: nothing answers at its address until address() starts it again.
    void end();
    // Ends the server and starts a new one at the same address, with the same devices (a sound
    // server the desktop restarts); whether the new one answers.
    bool restart();
    // What a listener hears on the sink `sink` (its monitor) for `ms`, the event loop running
    // meanwhile: 16-bit mono samples at 48 kHz.
    QByteArray record(const QString &sink, int ms);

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
// goes). GStreamer's sound device providers are ranked down in every test process, as in the
// application (GstSoundDeviceProviders.h): a device that comes or goes makes no library print.
class PluggedSoundDevices
{
public:
    explicit PluggedSoundDevices(VirtualSoundServer *server) : m_server(server) {}
    ~PluggedSoundDevices() { unplugAll({}); }
    PluggedSoundDevices(const PluggedSoundDevices &) = delete;
    PluggedSoundDevices &operator=(const PluggedSoundDevices &) = delete;

    // Loads a module (a null sink, a source …); whether it loaded.
    bool plug(const QStringList &arguments);
    // Unloads the newest module and loads it again `awayMs` later, as a loose plug does; how long it
    // was away, in milliseconds (-1: it did not load again).
    int flapNewest(int awayMs);
    // Unloads every module, newest first, then runs the event loop until `gone` holds (the lists
    // have let the devices go; at most 20 s); whether it held.
    bool unplugAll(const std::function<bool()> &gone);

private:
    VirtualSoundServer *const m_server;
    QStringList m_modules;
    QList<QStringList> m_arguments;
};

// The share of the 10 ms windows of `pcm` (as record gives it) louder than `thresholdDb` dBFS.
double heardShare(const QByteArray &pcm, double thresholdDb = -40.0);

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

// In a fixture on an OwnSoundServer (its SetUp, or a test of it): fails when there is no server,
// skips where the switch to it cannot hold.
#define PEMVO_ON_OWN_SOUND_SERVER()                                                                                    \
    do {                                                                                                               \
        ASSERT_FALSE(address.isEmpty()) << whyNot();                                                                   \
        if (!switched)                                                                                                 \
            GTEST_SKIP() << whyNot();                                                                                  \
    } while (false)

// The same, the server stopped (pause) before anything of the process meets it.
struct StoppedOwnSoundServer : OwnSoundServer
{
    explicit StoppedOwnSoundServer(VirtualSoundServer *server)
        : OwnSoundServer(server)
        , paused(switched && server->pause())
    {
    }
    const bool paused;
};

// A name for a device a test plugs in, with this process's id, so that it says whose it is.
QString ownDeviceName(const char *name);

} // namespace testsupport
