// The media engine's devices: their lists and changes, the choice of one, and the recording and
// playout device tests.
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

// Takes a fresh list on each call. The test device, if enabled, comes first: it has index 0 and
// the first real device index 1. An unknown type gives an empty list.
AgoraRtcDeviceInfoList listDevices(int type)
{
    AgoraRtcDeviceInfoList list;
    auto add = [&](const QByteArray &id, const QString &name) {
        AgoraRtcDeviceInfo info;
        // The size before appending is the new entry's position.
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
    // Rounds down, so an incomplete sample at the end is left out; an empty buffer gives a peak of
    // 0.
    const qsizetype n = data.size() / qsizetype(sizeof(Sample));
    for (qsizetype i = 0; i < n; ++i) {
        Sample s;
        // Copied out because the byte buffer need not be aligned for Sample.
        std::memcpy(&s, data.constData() + i * qsizetype(sizeof(Sample)), sizeof(Sample));
        // Converted to double before taking the magnitude: the most negative integer has no
        // positive counterpart in its own type. For 16 bits, -32768 gives exactly 1.0.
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
        // Unsigned 8-bit samples are silent at 128, not 0, so the offset comes off first: 0 gives
        // 1.0 and 255 gives about 0.99.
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
    // A format not handled above reads as silence.
    default:
        break;
    }
    // A 16-bit peak of 16384 is 0.5, or 127.5, which rounds to 128. Float samples can exceed full
    // scale: 1.2 would give 306 and is held at 255.
    return std::clamp(int(std::lround(peak * 255.0)), 0, 255);
}

} // namespace

// ---- devices -------------------------------------------------------------------------------

void AgoraRtcEngineKit::watchDevices()
{
    m_mediaDevices = new QMediaDevices(this);
    // The starting lists are stored before any signal is connected, so the devices present now are
    // not reported as newly plugged in.
    for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                     int(AgoraRtcDeviceTypeVideoCapture)})
        m_knownDevices.insert(type, listDevices(type));
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeAudioRecording); });
    connect(m_mediaDevices, &QMediaDevices::audioOutputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeAudioPlayout); });
    connect(m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeVideoCapture); });
    // The poll goes through the same comparison as the signals. Whichever comes first updates
    // m_knownDevices, so the other finds no difference and reports nothing twice.
    m_devicePollTimer.setInterval(kDevicePollIntervalMs);
    connect(&m_devicePollTimer, &QTimer::timeout, this, [this] {
        // Without a delegate the poll leaves m_knownDevices alone, so a change that no signal
        // picked up is still reported once a delegate is set.
        if (!delegate())
            return;
        for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                         int(AgoraRtcDeviceTypeVideoCapture)})
            reportDeviceChanges(type);
    });
    m_devicePollTimer.start();
}

// Compares by id alone; a new name or order is no change. With A and B before and B and C now, the
// result is A unplugged, then C active.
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

void AgoraRtcEngineKit::reportDeviceChanges(int type)
{
    const AgoraRtcDeviceInfoList now = listDevices(type);
    const QList<DeviceStateChange> changes = deviceStateChanges(m_knownDevices.value(type), now);
    // Stored before the delegate is called, so a nested call from a callback does not report the
    // same changes again.
    m_knownDevices.insert(type, now);
    for (const DeviceStateChange &change : changes) {
        // Asked for anew at each change, as a callback may have replaced or removed the delegate.
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDeviceStateChanged(this, change.deviceId, type, change.state);
    }
}

AgoraRtcDeviceInfoList AgoraRtcEngineKit::enumerateDevices(int type)
{
    return listDevices(type);
}

// Remembers the choice for its type and moves whatever is running to it. The id must be in the
// current list, so a device unplugged since it was listed is refused and the former choice stays.
int AgoraRtcEngineKit::setDevice(int type, const QString &deviceId)
{
    const AgoraRtcDeviceInfoList list = listDevices(type);
    const bool known =
        std::any_of(list.begin(), list.end(), [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == deviceId; });
    if (!known)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    // Compared before the new id is stored. Choosing the same device again succeeds without
    // restarting a test or the preview.
    const bool changed = m_selectedDevice.value(type) != deviceId;
    m_selectedDevice.insert(type, deviceId);
    if (!changed)
        return 0;
    // A running device test moves to the new device.
    if (type == AgoraRtcDeviceTypeAudioRecording && m_recordTest)
        startRecordingDeviceTest(m_recordIntervalMs);
    else if (type == AgoraRtcDeviceTypeAudioPlayout && m_playbackTestOutput)
        m_playbackTestOutput->setDevice(
            pickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), deviceId));
    else if (type == AgoraRtcDeviceTypeVideoCapture && isCaptureDeviceTestRunning() && m_captureTestView)
        startCamera(m_captureTest, m_captureTestView, false);
    // Not part of the chain above, because the preview can run alongside the capture test and both
    // must move.
    if (type == AgoraRtcDeviceTypeVideoCapture && isPreviewing() && m_localCanvas.view)
        startCamera(m_preview, m_localCanvas.view, true);
    updateLocalSources();
    return 0;
}

int AgoraRtcEngineKit::monitorDeviceChange(bool enabled)
{
    m_monitorDeviceChange = enabled;
    return 0;
}

// ---- recording-device test ---------------------------------------------------------------

int AgoraRtcEngineKit::startRecordingDeviceTest(int indicationIntervalMs)
{
    if (indicationIntervalMs <= 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    // Ends a running test first, so there is one source at a time. This happens before the device
    // checks: if those fail, the old test is gone as well.
    stopRecordingDeviceTest();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    // With no choice made, or a chosen id that is not among these inputs, the system's default
    // input is used.
    const QAudioDevice device = pickDevice(inputs, QMediaDevices::defaultAudioInput(),
                                           m_selectedDevice.value(AgoraRtcDeviceTypeAudioRecording));
    if (device.isNull())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    m_recordTest = new QAudioSource(device, device.preferredFormat(), this);
    m_recordPeak = 0;
    // In this mode the source supplies the device to read from and keeps ownership of it, so
    // m_recordIo is never deleted separately.
    m_recordIo = m_recordTest->start();
    if (!m_recordIo) {
        delete m_recordTest;
        m_recordTest = nullptr;
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    }
    // Reading as data arrives keeps the source's buffer from filling up between two reports.
    connect(m_recordIo, &QIODevice::readyRead, this, &AgoraRtcEngineKit::readRecordingLevel);
    m_recordIntervalMs = indicationIntervalMs;
    m_recordTimer.start(indicationIntervalMs);
    return 0;
}

void AgoraRtcEngineKit::readRecordingLevel()
{
    // Both pointers are null once the test has stopped, so a late call does nothing.
    if (!m_recordIo || !m_recordTest)
        return;
    // Keeps the loudest value since the last report: reads peaking at 40, 90 and 60 leave 90.
    m_recordPeak = std::max(m_recordPeak, peakLevel(m_recordIo->readAll(), m_recordTest->format()));
}

void AgoraRtcEngineKit::reportRecordingLevel()
{
    // Picks up what has arrived but not been read yet, so it counts in this interval.
    readRecordingLevel();
    const int level = m_recordPeak;
    // Reset so that each report covers its own interval and one loud moment does not linger.
    m_recordPeak = 0;
    // The single entry carries uid 0 in place of a member's uid, and its level is also the total.
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(this, {AgoraRtcAudioVolumeInfo{0, level}}, level);
}

int AgoraRtcEngineKit::stopRecordingDeviceTest()
{
    m_recordTimer.stop();
    if (m_recordTest) {
        m_recordTest->stop();
        // Deleted later rather than at once, since a stop may come from a callback further up the
        // stack. Clearing the pointers below makes the engine treat it as gone immediately.
        m_recordTest->deleteLater();
    }
    m_recordTest = nullptr;
    m_recordIo = nullptr;
    m_recordPeak = 0;
    return 0;
}

// ---- playout-device test -------------------------------------------------------------------

int AgoraRtcEngineKit::startPlaybackDeviceTest(const QString &audioFileName)
{
    // Runs before the file is checked, so a missing file also ends a test already playing.
    stopPlaybackDeviceTest();
    const QUrl url = localFileUrl(audioFileName);
    // localFileUrl gives an empty URL unless the path or file URL names an existing file.
    if (url.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (outputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoPlayoutDevice);
    // Kept in a field of its own so that setDevice can redirect it while the player runs.
    m_playbackTestOutput = new QAudioOutput(pickDevice(outputs, QMediaDevices::defaultAudioOutput(),
                                                       m_selectedDevice.value(AgoraRtcDeviceTypeAudioPlayout)),
                                            this);
    m_playbackTestPlayer = new QMediaPlayer(this);
    m_playbackTestPlayer->setAudioOutput(m_playbackTestOutput);
    // The sound repeats until stopPlaybackDeviceTest is called.
    m_playbackTestPlayer->setLoops(QMediaPlayer::Infinite);
    m_playbackTestPlayer->setSource(url);
    m_playbackTestPlayer->play();
    return 0;
}

int AgoraRtcEngineKit::stopPlaybackDeviceTest()
{
    // Player and output are created together, so this one check covers both. With no test running
    // the call still succeeds.
    if (m_playbackTestPlayer) {
        m_playbackTestPlayer->stop();
        m_playbackTestPlayer->deleteLater();
        m_playbackTestOutput->deleteLater();
    }
    m_playbackTestPlayer = nullptr;
    m_playbackTestOutput = nullptr;
    return 0;
}
