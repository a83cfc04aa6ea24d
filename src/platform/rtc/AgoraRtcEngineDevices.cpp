#include "platform/rtc/AgoraRtcEngineDevices.h"

#include "general/utils/logger/Log.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

using rtcdetail::failure;
using rtcdetail::localFileUrl;
using rtcdetail::pulseSource;

namespace {

// Qt's sound devices, none while the sound server does not answer: Qt's first call makes its one
// connection to the server and waits for it (SoundServerWatch.h).
QList<QAudioDevice> soundDevices(int type)
{
    if (!SoundServerWatch::instance()->answers())
        return {};
    return type == AgoraRtcDeviceTypeAudioRecording ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
}

AgoraRtcDeviceInfoList listDevices(int type)
{
    AgoraRtcDeviceInfoList list;
    auto add = [&](const QByteArray &id, const QString &name) {
        AgoraRtcDeviceInfo info;
        info.index = int(list.size());
        info.type = type;
        info.deviceId = QString::fromUtf8(id);
        info.deviceName = name;
        list.append(info);
    };
    if (AgoraRtcMediaConfig::testDevicesEnabled()) {
        if (type == AgoraRtcDeviceTypeAudioRecording)
            add(AgoraRtcMediaConfig::kTestMicrophoneId, QStringLiteral("Test tone microphone"));
        else if (type == AgoraRtcDeviceTypeAudioPlayout)
            add(AgoraRtcMediaConfig::kNullSpeakerId, QStringLiteral("Null speaker"));
        else if (type == AgoraRtcDeviceTypeVideoCapture)
            add(AgoraRtcMediaConfig::kTestCameraId, QStringLiteral("Test pattern camera"));
    }
    switch (type) {
    case AgoraRtcDeviceTypeAudioRecording:
    case AgoraRtcDeviceTypeAudioPlayout:
        for (const QAudioDevice &d : soundDevices(type))
            add(d.id(), d.description());
        break;
    case AgoraRtcDeviceTypeVideoCapture:
        for (const QCameraDevice &d : QMediaDevices::videoInputs())
            add(d.id(), d.description());
        break;
    default:
        break;
    }
    return list;
}

// The sound server's speakers and microphones, by id.
QStringList soundDeviceIds()
{
    QStringList ids;
    for (const QAudioDevice &d : soundDevices(AgoraRtcDeviceTypeAudioPlayout))
        ids.append(QLatin1String("out:") + QString::fromUtf8(d.id()));
    for (const QAudioDevice &d : soundDevices(AgoraRtcDeviceTypeAudioRecording))
        ids.append(QLatin1String("in:") + QString::fromUtf8(d.id()));
    return ids;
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
    m_playbackTestSpeaker.setFailureHandler(
        [] { logWarning(QStringLiteral("media speaker test is not heard: the speaker cannot open")); });
    m_recordTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_recordTimer, &QTimer::timeout, this, &AgoraRtcEngineDevices::reportRecordingLevel);
    for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                     int(AgoraRtcDeviceTypeVideoCapture)})
        m_known.insert(type, listDevices(type));
    // The sound lists come and go with the sound server; Qt connects to it once it answers.
    SoundServerWatch *watch = SoundServerWatch::instance();
    connect(watch, &SoundServerWatch::answeringChanged, this, [this] {
        reportChanges(AgoraRtcDeviceTypeAudioRecording);
        reportChanges(AgoraRtcDeviceTypeAudioPlayout);
    });
    watch->whenAnswering(this, [this] {
        m_mediaDevices = new QMediaDevices(this);
        connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this,
                [this] { reportChanges(AgoraRtcDeviceTypeAudioRecording); });
        connect(m_mediaDevices, &QMediaDevices::audioOutputsChanged, this,
                [this] { reportChanges(AgoraRtcDeviceTypeAudioPlayout); });
        connect(m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
                [this] { reportChanges(AgoraRtcDeviceTypeVideoCapture); });
    });
    m_pollTimer.setInterval(AgoraRtcEngineKit::kDevicePollIntervalMs);
    m_soundIds = soundDeviceIds();
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        // Whoever listens or not: a gone device's sound moves to the default, and back when it returns.
        if (const QStringList ids = soundDeviceIds(); ids != m_soundIds) {
            m_soundIds = ids;
            followSoundDevices();
            emit soundDevicesChanged();
        }
        if (!m_engine->delegate())
            return;
        for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                         int(AgoraRtcDeviceTypeVideoCapture)})
            reportChanges(type);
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
    if (!m_testDevices.contains(type) && (!selected.isEmpty() || !AgoraRtcMediaConfig::testDevicesEnabled()))
        return selected;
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

QString AgoraRtcEngineDevices::listedOrDefault(int type, const QString &id)
{
    const QList<QAudioDevice> devices = soundDevices(type);
    const bool listed = std::any_of(devices.begin(), devices.end(),
                                    [&](const QAudioDevice &d) { return QString::fromUtf8(d.id()) == id; });
    return listed ? id : QString();
}

QString AgoraRtcEngineDevices::openable(int type) const
{
    const QString device = effective(type);
    if (device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId)
        || device == QLatin1String(AgoraRtcMediaConfig::kTestMicrophoneId))
        return device;
    return listedOrDefault(type, device);
}

void AgoraRtcEngineDevices::followSoundDevices()
{
    if (m_recordTest
        && listedOrDefault(AgoraRtcDeviceTypeAudioRecording, m_selected.value(AgoraRtcDeviceTypeAudioRecording))
               != m_recordTestDevice)
        startRecordingTest(m_recordIntervalMs);
    const QString speaker =
        listedOrDefault(AgoraRtcDeviceTypeAudioPlayout, m_selected.value(AgoraRtcDeviceTypeAudioPlayout));
    if (m_playbackTest && speaker != m_playbackTestSpeaker.device())
        m_playbackTestSpeaker.play(speaker);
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
    if (soundDevices(AgoraRtcDeviceTypeAudioRecording).isEmpty() || !AgoraRtcGst::hasElement("pulsesrc"))
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    m_recordPeak = 0;
    m_recordTestDevice =
        listedOrDefault(AgoraRtcDeviceTypeAudioRecording, m_selected.value(AgoraRtcDeviceTypeAudioRecording));
    m_recordTest.reset(AgoraRtcGst::Capture::device(
        pulseSource(m_recordTestDevice),
        [this](const QByteArray &pcm) {
            const int level = peakLevel(pcm);
            int seen = m_recordPeak.load();
            while (level > seen && !m_recordPeak.compare_exchange_weak(seen, level)) {}
        },
        [](bool delivered) {
            logWarning(delivered ? QStringLiteral("media microphone test stopped: its level stays at zero")
                                 : QStringLiteral("media microphone test cannot open: its level stays at zero"));
        }));
    if (!m_recordTest)
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    m_recordIntervalMs = indicationIntervalMs;
    m_recordTimer.start(indicationIntervalMs);
    return 0;
}

void AgoraRtcEngineDevices::reportRecordingLevel()
{
    const int level = m_recordPeak.exchange(0);
    if (AgoraRtcEngineDelegate *d = m_engine->delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(m_engine, {AgoraRtcAudioVolumeInfo{0, level}}, level);
}

int AgoraRtcEngineDevices::stopRecordingTest()
{
    m_recordTimer.stop();
    m_recordTest.reset();
    m_recordPeak = 0;
    return 0;
}

// ---- playout-device test -------------------------------------------------------------------

int AgoraRtcEngineDevices::startPlaybackTest(const QString &audioFileName)
{
    stopPlaybackTest();
    const QUrl url = localFileUrl(audioFileName);
    if (url.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (soundDevices(AgoraRtcDeviceTypeAudioPlayout).isEmpty() || !AgoraRtcGst::hasElement("pulsesink"))
        return failure(AgoraRtcErrorCodeAdmNoPlayoutDevice);
    // The file, decoded in real time and again from its start at each end, on a speaker that opens
    // on the device thread.
    m_playbackTestSpeaker.play(
        listedOrDefault(AgoraRtcDeviceTypeAudioPlayout, m_selected.value(AgoraRtcDeviceTypeAudioPlayout)));
    m_playbackTest.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"),
        [this](const QByteArray &pcm) { m_playbackTestSpeaker.push(pcm); }, true, url.toLocalFile(),
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_playbackTest)
                        m_playbackTest->rewind();
                },
                Qt::QueuedConnection);
        }));
    if (!m_playbackTest) {
        m_playbackTestSpeaker.stop();
        return failure(AgoraRtcErrorCodeInvalidArgument);
    }
    return 0;
}

int AgoraRtcEngineDevices::stopPlaybackTest()
{
    m_playbackTest.reset();
    m_playbackTestSpeaker.stop();
    return 0;
}
