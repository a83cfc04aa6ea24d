#pragma once
// Mouth-to-ear delay of a call between two processes, both ways, each side on a sound server of its
// own. Each side's microphone hears tone pulses (200 ms of 1 kHz each second) played into a null
// sink behind it; a pulse's onset is timed where it enters (that sink's monitor) and where it
// arrives (the other side's speaker monitor), both on the monotonic clock (TimedRecording).

#include "support/TimedRecording.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

// A PulseAudio server (scripts/virtual-audio.sh: its speaker is the sink "pemvo_speaker") in a
// private folder, stopped when it goes: the other side of a call, apart from the program's server.
class PrivateSoundServer
{
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether it answers; what the script said in `why` when not.
    bool start(QString *why);
    // Its PULSE_SERVER address; empty before start.
    QString address() const { return m_address; }

private:
    QString virtualAudio(const QString &command);

    QTemporaryDir m_folder{QStringLiteral("/tmp/pemvo-delay-XXXXXX")};
    QString m_address;
};

// A microphone, made the server's default one, that hears what is played into its feed (a null
// sink), on the server at PULSE_SERVER address `server`. Unplugged when it goes, the former default
// microphone the default one again.
class PulsedMicrophone
{
public:
    static constexpr const char *kFeed = "onset_feed";

    explicit PulsedMicrophone(const QString &server) : m_server(server) {}
    ~PulsedMicrophone();
    PulsedMicrophone(const PulsedMicrophone &) = delete;
    PulsedMicrophone &operator=(const PulsedMicrophone &) = delete;

    // Loads the feed and the microphone; whether both loaded.
    bool plug();
    // Plays `pulses` (as writePulses makes them) into the feed, over and over.
    bool startPulses(const QString &pulses);

private:
    QString pactl(const QStringList &arguments);

    const QString m_server;
    QStringList m_modules;
    QString m_formerSource; // the default one before, given back when it goes
    std::unique_ptr<QProcess> m_feed;
};

// 10 s of pulses, raw 16-bit mono at 48 kHz, written into `folder`; its path (empty on failure).
QString writePulses(const QString &folder);

// Starts tools/media-peer as member `uid` on the server at `server`, on that server's default
// speaker and microphone.
bool startMediaPeer(QProcess &peer, const QString &server, const QString &brokerUrl, const QString &channel,
                    quint64 uid, const QString &key);

struct PulseDelay
{
    qint64 atUs; // where it entered
    double ms;   // until it was heard
};

// Each onset entered at `mouth` with the first one heard at `ear` within 900 ms after it.
std::vector<PulseDelay> pairOnsets(const QList<qint64> &mouth, const QList<qint64> &ear);

// Both ways of a call between a teacher and a student, recorded from construction on: each side's
// feed (its mouth) and speaker (its ear).
struct MouthToEar
{
    MouthToEar(const QString &teacherServer, const QString &studentServer);
    void stop();
    std::vector<PulseDelay> toStudent() const { return pairOnsets(teacherMouth.onsets(), studentEar.onsets()); }
    std::vector<PulseDelay> toTeacher() const { return pairOnsets(studentMouth.onsets(), teacherEar.onsets()); }

    TimedRecording teacherMouth;
    TimedRecording teacherEar;
    TimedRecording studentMouth;
    TimedRecording studentEar;
};

} // namespace testsupport
