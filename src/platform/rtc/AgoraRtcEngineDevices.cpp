#include "platform/rtc/AgoraRtcEngineDevices.h"

#include "general/utils/logger/Log.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

using rtcdetail::failure;
using rtcdetail::localFileUrl;
using rtcdetail::pulseSource;

namespace {

// The sound server's speakers or microphones as it lists them now (SoundServerWatch.h): none
// before its first answer, none once it went, the last ones while it does not answer.
const QList<SoundServerWatch::Device> &soundDevices(int type)
{
    const SoundServerWatch::Devices &all = SoundServerWatch::instance()->devices();
    return type == AgoraRtcDeviceTypeAudioRecording ? all.microphones : all.speakers;
}

bool isListed(int type, const QString &id)
{
    const QList<SoundServerWatch::Device> &devices = soundDevices(type);
    return std::any_of(devices.begin(), devices.end(), [&](const SoundServerWatch::Device &d) { return d.id == id; });
}

AgoraRtcDeviceInfoList listDevices(int type)
{
    AgoraRtcDeviceInfoList list;
    auto add = [&](const QString &id, const QString &name) {
        AgoraRtcDeviceInfo info;
        info.index = int(list.size());
        info.type = type;
        info.deviceId = id;
        info.deviceName = name;
        list.append(info);
    };
    switch (type) {
    case AgoraRtcDeviceTypeAudioRecording:
    case AgoraRtcDeviceTypeAudioPlayout:
        for (const SoundServerWatch::Device &d : soundDevices(type))
            add(d.id, d.description);
        break;
    case AgoraRtcDeviceTypeVideoCapture:
        for (const QCameraDevice &d : QMediaDevices::videoInputs())
            add(QString::fromUtf8(d.id()), d.description());
        break;
    default:
        break;
    }
    // The stand-ins only for what the machine lacks: its own devices are what a teacher wants.
    if (AgoraRtcMediaConfig::testDevicesEnabled() && list.isEmpty()) {
        if (type == AgoraRtcDeviceTypeAudioRecording)
            add(QString::fromLatin1(AgoraRtcMediaConfig::kTestMicrophoneId), QStringLiteral("Test tone microphone"));
        else if (type == AgoraRtcDeviceTypeAudioPlayout)
            add(QString::fromLatin1(AgoraRtcMediaConfig::kNullSpeakerId), QStringLiteral("Null speaker"));
        else if (type == AgoraRtcDeviceTypeVideoCapture)
            add(QString::fromLatin1(AgoraRtcMediaConfig::kTestCameraId), QStringLiteral("Test pattern camera"));
    }
    return list;
}

// Peak of 16-bit samples on a 0-255 scale.
int peakLevel(const QByteArray &pcm)
{
    int peak = 0;
    const qsizetype n = pcm.size() / qsizetype(sizeof(qint16));
    for (qsizetype i = 0; i < n; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + i * qsizetype(sizeof(qint16)), sizeof(qint16));
        peak = std::max(peak, std::abs(int(sample)));
    }
    return std::clamp(int(std::lround(peak / 32768.0 * 255.0)), 0, 255);
}

} // namespace

// ---- devices -------------------------------------------------------------------------------

// A child of the engine; the engine still deletes it itself, before its own children go.
AgoraRtcEngineDevices::AgoraRtcEngineDevices(AgoraRtcEngineKit *engine) : QObject(engine), m_engine(engine)
{
    m_playbackTestSpeaker.setFailureHandler([this] {
        // Once for each test: a failed speaker tries again each second.
        if (!m_playbackTestFailing.exchange(true))
            logWarning(QStringLiteral("media speaker test is not heard: the speaker cannot open"));
    });
    // Each opening (the first, or a move to another speaker) plays the file from its start, its lead
    // taken again: the new stream starts empty, and nothing decoded before it opened reached it.
    m_playbackTestSpeaker.setOpenedHandler([this] { rewindPlaybackTest(); });
    m_recordTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_recordTimer, &QTimer::timeout, this, &AgoraRtcEngineDevices::reportRecordingLevel);
    for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                     int(AgoraRtcDeviceTypeVideoCapture)})
        m_known.insert(type, listDevices(type));
    // The sound lists follow the sound server's (SoundServerWatch.h): what plays and records, and
    // the device tests, follow them at once, and the delegate hears of each change.
    SoundServerWatch *watch = SoundServerWatch::instance();
    connect(watch, &SoundServerWatch::devicesChanged, this, [this] {
        followSoundDevices();
        emit soundDevicesChanged();
        reportChanges(AgoraRtcDeviceTypeAudioRecording);
        reportChanges(AgoraRtcDeviceTypeAudioPlayout);
    });
    // A stream the server moved off its device goes back at once.
    connect(watch, &SoundServerWatch::streamsChanged, this, [this] {
        keepTestsInPlace();
        emit soundPlacesDue();
    });
    // Qt signals no change of its cameras (6.4): compared at each poll.
    watch->whenAnswering(this, [this] {
        m_mediaDevices = new QMediaDevices(this);
        connect(m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
                [this] { reportChanges(AgoraRtcDeviceTypeVideoCapture); });
    });
    m_pollTimer.setInterval(AgoraRtcEngineKit::kDevicePollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        // Whoever listens or not: a stream the server moved off its device goes back.
        keepTestsInPlace();
        emit soundPlacesDue();
        if (m_engine->delegate())
            reportChanges(AgoraRtcDeviceTypeVideoCapture);
    });
    m_pollTimer.start();
}

AgoraRtcEngineDevices::~AgoraRtcEngineDevices()
{
    m_pollTimer.stop();
    stopRecordingTest();
    stopPlaybackTest();
}

AgoraRtcDeviceInfoList AgoraRtcEngineDevices::list(int type)
{
    return listDevices(type);
}

QString AgoraRtcEngineDevices::effective(int type) const
{
    const QString selected = m_selected.value(type);
    if (!m_testDevices.contains(type)) {
        if (!selected.isEmpty() || !AgoraRtcMediaConfig::testDevicesEnabled())
            return selected;
        // The stand-ins take only the place of what the machine lacks.
        if (type == AgoraRtcDeviceTypeVideoCapture ? !QMediaDevices::videoInputs().isEmpty()
                                                   : !soundDevices(type).isEmpty())
            return selected;
    }
    switch (type) {
    case AgoraRtcDeviceTypeAudioRecording:
        return QString::fromLatin1(AgoraRtcMediaConfig::kTestMicrophoneId);
    case AgoraRtcDeviceTypeAudioPlayout:
        return QString::fromLatin1(AgoraRtcMediaConfig::kNullSpeakerId);
    case AgoraRtcDeviceTypeVideoCapture:
        return QString::fromLatin1(AgoraRtcMediaConfig::kTestCameraId);
    default:
        return {};
    }
}

QString AgoraRtcEngineDevices::usable(int type, const QString &id)
{
    if (!id.isEmpty() && isListed(type, id))
        return id;
    const SoundServerWatch::Devices &all = SoundServerWatch::instance()->devices();
    const QString fallback = type == AgoraRtcDeviceTypeAudioRecording ? all.defaultMicrophone : all.defaultSpeaker;
    if (!fallback.isEmpty() && isListed(type, fallback))
        return fallback;
    // Never a default source that is a speaker's monitor: the members would hear this machine's sound.
    const QList<SoundServerWatch::Device> &devices = soundDevices(type);
    return devices.isEmpty() ? QString() : devices.first().id;
}

QString AgoraRtcEngineDevices::openable(int type) const
{
    const QString device = effective(type);
    if (device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId)
        || device == QLatin1String(AgoraRtcMediaConfig::kTestMicrophoneId))
        return device;
    return usable(type, device);
}

void AgoraRtcEngineDevices::followSoundDevices()
{
    // A microphone test that ran goes on on the microphone to use now, or waits for one.
    if (m_recordIntervalMs > 0
        && (!m_recordTest || m_recordTest->hasFailed()
            || usable(AgoraRtcDeviceTypeAudioRecording, selected(AgoraRtcDeviceTypeAudioRecording))
                   != m_recordTestDevice))
        openRecordingTest();
    const QString speaker = usable(AgoraRtcDeviceTypeAudioPlayout, selected(AgoraRtcDeviceTypeAudioPlayout));
    if (m_playbackTest
        && (speaker != m_playbackTestSpeaker.device() || !m_playbackTestSpeaker.isPlaying()
            || m_playbackTestSpeaker.hasFailed()))
        m_playbackTestSpeaker.play(speaker);
    keepTestsInPlace();
}

void AgoraRtcEngineDevices::keepTestsInPlace()
{
    // A test whose device failed (a server that came back, say) tries again while one is listed.
    if (m_recordIntervalMs > 0 && (!m_recordTest || m_recordTest->hasFailed())
        && !usable(AgoraRtcDeviceTypeAudioRecording, selected(AgoraRtcDeviceTypeAudioRecording)).isEmpty())
        openRecordingTest();
    if (m_recordTest && m_recordTest->runsElsewhere(m_recordTestDevice))
        openRecordingTest();
    if (m_playbackTest && m_playbackTestSpeaker.hasFailed()
        && isListed(AgoraRtcDeviceTypeAudioPlayout, m_playbackTestSpeaker.device()))
        m_playbackTestSpeaker.play(m_playbackTestSpeaker.device());
    else if (m_playbackTest)
        m_playbackTestSpeaker.keepInPlace();
}

QList<AgoraRtcEngineKit::DeviceStateChange> AgoraRtcEngineKit::deviceStateChanges(const AgoraRtcDeviceInfoList &before,
                                                                                  const AgoraRtcDeviceInfoList &now)
{
    auto contains = [](const AgoraRtcDeviceInfoList &list, const QString &id) {
        return std::any_of(list.begin(), list.end(), [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == id; });
    };
    QList<DeviceStateChange> changes;
    for (const AgoraRtcDeviceInfo &d : before) {
        if (!contains(now, d.deviceId))
            changes.append({d.deviceId, AgoraRtcDeviceStateUnplugged});
    }
    for (const AgoraRtcDeviceInfo &d : now) {
        if (!contains(before, d.deviceId))
            changes.append({d.deviceId, AgoraRtcDeviceStateActive});
    }
    return changes;
}

void AgoraRtcEngineDevices::reportChanges(int type)
{
    const AgoraRtcDeviceInfoList now = listDevices(type);
    const QList<AgoraRtcEngineKit::DeviceStateChange> changes =
        AgoraRtcEngineKit::deviceStateChanges(m_known.value(type), now);
    m_known.insert(type, now);
    for (const AgoraRtcEngineKit::DeviceStateChange &change : changes) {
        if (AgoraRtcEngineDelegate *d = m_engine->delegate())
            d->rtcEngineDeviceStateChanged(m_engine, change.deviceId, type, change.state);
    }
}

bool AgoraRtcEngineDevices::select(int type, const QString &deviceId, bool *changed)
{
    const AgoraRtcDeviceInfoList devices = listDevices(type);
    const bool known = std::any_of(devices.begin(), devices.end(),
                                   [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == deviceId; });
    *changed = false;
    if (!known)
        return false;
    *changed = m_selected.value(type) != deviceId;
    m_selected.insert(type, deviceId);
    // A running device test moves to the chosen device.
    followSoundDevices();
    return true;
}

// ---- recording-device test ---------------------------------------------------------------

int AgoraRtcEngineDevices::startRecordingTest(int indicationIntervalMs)
{
    if (indicationIntervalMs <= 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopRecordingTest();
    if (soundDevices(AgoraRtcDeviceTypeAudioRecording).isEmpty() || !AgoraRtcGst::hasElement("pulsesrc")
        || !openRecordingTest())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    m_recordIntervalMs = indicationIntervalMs;
    m_recordTimer.start(indicationIntervalMs);
    return 0;
}

bool AgoraRtcEngineDevices::openRecordingTest()
{
    m_recordTest.reset();
    m_recordPeak = 0;
    m_recordTestDevice = usable(AgoraRtcDeviceTypeAudioRecording, selected(AgoraRtcDeviceTypeAudioRecording));
    // No microphone listed (the server went, or its last one did): the level reads zero until one is.
    if (m_recordTestDevice.isEmpty())
        return false;
    m_recordTest.reset(AgoraRtcGst::Capture::device(
        pulseSource(m_recordTestDevice),
        [this](const QByteArray &pcm) {
            m_recordTestFailing = false;
            const int level = peakLevel(pcm);
            int seen = m_recordPeak.load();
            while (level > seen && !m_recordPeak.compare_exchange_weak(seen, level)) {}
        },
        [this](bool delivered) {
            // Once for a run of failures: a failed test tries again each second.
            if (m_recordTestFailing.exchange(true))
                return;
            logWarning(delivered ? QStringLiteral("media microphone test stopped: its level stays at zero")
                                 : QStringLiteral("media microphone test cannot open: its level stays at zero"));
        }));
    return m_recordTest != nullptr;
}

void AgoraRtcEngineDevices::reportRecordingLevel()
{
    const int level = m_recordPeak.exchange(0);
    if (AgoraRtcEngineDelegate *d = m_engine->delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(m_engine, {AgoraRtcAudioVolumeInfo{0, level}}, level);
}

int AgoraRtcEngineDevices::stopRecordingTest()
{
    m_recordIntervalMs = 0;
    m_recordTimer.stop();
    m_recordTest.reset();
    m_recordPeak = 0;
    return 0;
}

// ---- playout-device test -------------------------------------------------------------------

int AgoraRtcEngineDevices::startPlaybackTest(const QString &audioFileName)
{
    m_playbackTestFailing = false;
    stopPlaybackTest();
    const QUrl url = localFileUrl(audioFileName);
    if (url.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (soundDevices(AgoraRtcDeviceTypeAudioPlayout).isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoPlayoutDevice);
    // The file, decoded ahead of real time and again from its start at each end (without waiting
    // for this thread, which a loaded machine runs late), on a speaker that opens on the device
    // thread. It waits for that opening: the lead it delivers at its start would otherwise be what
    // the speaker holds when the file starts again for it.
    m_playbackTestSpeaker.play(usable(AgoraRtcDeviceTypeAudioPlayout, selected(AgoraRtcDeviceTypeAudioPlayout)));
    m_playbackTest.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"),
        [this](const QByteArray &pcm) { m_playbackTestSpeaker.push(pcm); }, AgoraRtcGst::Capture::Pace::Ahead,
        url.toLocalFile()));
    if (!m_playbackTest) {
        m_playbackTestSpeaker.stop();
        return failure(AgoraRtcErrorCodeInvalidArgument);
    }
    m_playbackTest->setPaused(true);
    m_playbackTest->loopRounds();
    return 0;
}

void AgoraRtcEngineDevices::rewindPlaybackTest()
{
    m_mainQueue.postTo(this, [this] {
        if (m_playbackTest) {
            m_playbackTest->rewind(AgoraRtcGst::Capture::Lead::TakenAgain);
            m_playbackTest->setPaused(false);
        }
    });
}

void AgoraRtcEngineDevices::runMainQueue()
{
    m_mainQueue.runAll(this);
}

int AgoraRtcEngineDevices::stopPlaybackTest()
{
    m_playbackTest.reset();
    m_playbackTestSpeaker.stop();
    return 0;
}
