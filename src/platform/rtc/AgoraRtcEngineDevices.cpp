#include "platform/rtc/AgoraRtcEngineDevices.h"

#include "platform/media/MediaPlayer.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <algorithm>
#include <cmath>
#include <cstring>

using rtcdetail::failure;
using rtcdetail::localFileUrl;
using rtcdetail::pickDevice;

namespace {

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
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            add(d.id(), d.description());
        break;
    case AgoraRtcDeviceTypeAudioPlayout:
        for (const QAudioDevice &d : QMediaDevices::audioOutputs())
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

// Largest magnitude of the buffer's samples of type `Sample`, with `fullScale` as 1.
template <typename Sample> double peakOf(const QByteArray &data, double fullScale)
{
    double peak = 0;
    const qsizetype n = data.size() / qsizetype(sizeof(Sample));
    for (qsizetype i = 0; i < n; ++i) {
        Sample s;
        std::memcpy(&s, data.constData() + i * qsizetype(sizeof(Sample)), sizeof(Sample));
        peak = std::max(peak, std::abs(double(s) / fullScale));
    }
    return peak;
}

// Peak of one buffer of samples on a 0-255 scale.
int peakLevel(const QByteArray &data, const QAudioFormat &format)
{
    double peak = 0;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        for (char c : data)
            peak = std::max(peak, std::abs((static_cast<unsigned char>(c) - 128) / 128.0));
        break;
    case QAudioFormat::Int16:
        peak = peakOf<qint16>(data, 32768.0);
        break;
    case QAudioFormat::Int32:
        peak = peakOf<qint32>(data, 2147483648.0);
        break;
    case QAudioFormat::Float:
        peak = peakOf<float>(data, 1.0);
        break;
    default:
        break;
    }
    return std::clamp(int(std::lround(peak * 255.0)), 0, 255);
}

} // namespace

// ---- devices -------------------------------------------------------------------------------

// A child of the engine, like the mixing's player, so that the speaker test's player is found
// under the engine too; the engine still deletes it itself, before its own children go.
AgoraRtcEngineDevices::AgoraRtcEngineDevices(AgoraRtcEngineKit *engine) : QObject(engine), m_engine(engine)
{
    m_recordTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_recordTimer, &QTimer::timeout, this, &AgoraRtcEngineDevices::reportRecordingLevel);
    m_mediaDevices = new QMediaDevices(this);
    for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                     int(AgoraRtcDeviceTypeVideoCapture)})
        m_known.insert(type, listDevices(type));
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this,
            [this] { reportChanges(AgoraRtcDeviceTypeAudioRecording); });
    connect(m_mediaDevices, &QMediaDevices::audioOutputsChanged, this,
            [this] { reportChanges(AgoraRtcDeviceTypeAudioPlayout); });
    connect(m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            [this] { reportChanges(AgoraRtcDeviceTypeVideoCapture); });
    m_pollTimer.setInterval(AgoraRtcEngineKit::kDevicePollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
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

QString AgoraRtcEngineDevices::playableSpeaker() const
{
    const QString device = effective(AgoraRtcDeviceTypeAudioPlayout);
    if (device.isEmpty() || device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId))
        return device;
    const AgoraRtcDeviceInfoList listed = listDevices(AgoraRtcDeviceTypeAudioPlayout);
    const bool present =
        std::any_of(listed.begin(), listed.end(), [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == device; });
    return present ? device : QString();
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
    if (!*changed)
        return true;
    // A running device test moves to the new device.
    if (type == AgoraRtcDeviceTypeAudioRecording && m_recordTest)
        startRecordingTest(m_recordIntervalMs);
    else if (type == AgoraRtcDeviceTypeAudioPlayout && m_playbackTestOutput)
        m_playbackTestOutput->setDevice(
            pickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), deviceId));
    return true;
}

// ---- recording-device test ---------------------------------------------------------------

int AgoraRtcEngineDevices::startRecordingTest(int indicationIntervalMs)
{
    if (indicationIntervalMs <= 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopRecordingTest();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    const QAudioDevice device =
        pickDevice(inputs, QMediaDevices::defaultAudioInput(), m_selected.value(AgoraRtcDeviceTypeAudioRecording));
    if (device.isNull())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    m_recordTest = new QAudioSource(device, device.preferredFormat(), this);
    m_recordPeak = 0;
    m_recordIo = m_recordTest->start();
    if (!m_recordIo) {
        delete m_recordTest;
        m_recordTest = nullptr;
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    }
    connect(m_recordIo, &QIODevice::readyRead, this, &AgoraRtcEngineDevices::readRecordingLevel);
    m_recordIntervalMs = indicationIntervalMs;
    m_recordTimer.start(indicationIntervalMs);
    return 0;
}

void AgoraRtcEngineDevices::readRecordingLevel()
{
    if (!m_recordIo || !m_recordTest)
        return;
    m_recordPeak = std::max(m_recordPeak, peakLevel(m_recordIo->readAll(), m_recordTest->format()));
}

void AgoraRtcEngineDevices::reportRecordingLevel()
{
    readRecordingLevel();
    const int level = m_recordPeak;
    m_recordPeak = 0;
    if (AgoraRtcEngineDelegate *d = m_engine->delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(m_engine, {AgoraRtcAudioVolumeInfo{0, level}}, level);
}

int AgoraRtcEngineDevices::stopRecordingTest()
{
    m_recordTimer.stop();
    if (m_recordTest) {
        m_recordTest->stop();
        m_recordTest->deleteLater();
    }
    m_recordTest = nullptr;
    m_recordIo = nullptr;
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
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (outputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoPlayoutDevice);
    m_playbackTestOutput = new QAudioOutput(
        pickDevice(outputs, QMediaDevices::defaultAudioOutput(), m_selected.value(AgoraRtcDeviceTypeAudioPlayout)),
        this);
    m_playbackTestPlayer = new MediaPlayer(this);
    m_playbackTestPlayer->setAudioOutput(m_playbackTestOutput);
    m_playbackTestPlayer->setLoops(QMediaPlayer::Infinite);
    m_playbackTestPlayer->setSource(url);
    m_playbackTestPlayer->play();
    return 0;
}

int AgoraRtcEngineDevices::stopPlaybackTest()
{
    if (m_playbackTestPlayer) {
        m_playbackTestPlayer->stop();
        m_playbackTestPlayer->deleteLater();
        m_playbackTestOutput->deleteLater();
    }
    m_playbackTestPlayer = nullptr;
    m_playbackTestOutput = nullptr;
    return 0;
}
