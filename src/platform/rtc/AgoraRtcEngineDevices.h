#pragma once
// The media engine's devices: their lists and changes, the choice of one, the stand-ins of a
// simulated member, and the recording and playout device tests. The tests' microphone and speaker
// open on the device thread (AgoraRtcDeviceThread), as a call's do.
//
// Threads: main thread only, but for the tests' capture callbacks.

#include "platform/rtc/AgoraRtcEngineApi.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcSpeaker.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <memory>

class AgoraRtcEngineKit;
class QMediaDevices;

class AgoraRtcEngineDevices : public QObject
{
    Q_OBJECT
public:
    explicit AgoraRtcEngineDevices(AgoraRtcEngineKit *engine);
    ~AgoraRtcEngineDevices() override;

    static AgoraRtcDeviceInfoList list(int type);
    // Selects a listed device; false when it is not listed. `changed`: it was not selected already.
    bool select(int type, const QString &deviceId, bool *changed);
    QString selected(int type) const { return m_selected.value(type); }
    // The device in use: the selected one, or the stand-in of a simulated member.
    QString effective(int type) const;
    // The speaker to play on and the microphone to record from: the effective one while it is
    // listed, else another (usable). An empty microphone: none, the members hear silence.
    QString playableSpeaker() const { return openable(AgoraRtcDeviceTypeAudioPlayout); }
    QString recordableMicrophone() const { return openable(AgoraRtcDeviceTypeAudioRecording); }
    // The device types whose stand-in is used whatever is selected.
    void setTestDevices(const QSet<int> &types) { m_testDevices = types; }
    void setMonitorDeviceChange(bool enabled) { m_monitorDeviceChange = enabled; }

    int startRecordingTest(int indicationIntervalMs);
    int stopRecordingTest();
    // From its start to its stop, also while no microphone is there (its level reads zero).
    bool isRecordingTestRunning() const { return m_recordIntervalMs > 0; }
    int startPlaybackTest(const QString &audioFileName);
    int stopPlaybackTest();
    bool isPlaybackTestRunning() const { return m_playbackTest != nullptr; }

signals:
    // A speaker or microphone came or went: what plays and records follows, the device tests here.
    void soundDevicesChanged();
    // Time to check that what plays and records runs where it was opened (each poll).
    void soundPlacesDue();

private:
    Q_INVOKABLE void runMainQueue();
    // Any thread: the speaker test's file plays again from its beginning (as its speaker opens), on
    // the main thread.
    void rewindPlaybackTest();
    QString openable(int type) const;
    void followSoundDevices();
    // What plays and records here goes back where it was opened, should the server have moved it.
    void keepTestsInPlace();
    bool openRecordingTest();
    void reportChanges(int type);
    void reportRecordingLevel();
    // The device of `type` (recording or playout) to open for `id`: itself while listed; else the
    // server's default; else the first listed. A microphone is never a speaker's monitor, and
    // empty when none is listed; a speaker empty is the server's default.
    static QString usable(int type, const QString &id);

    AgoraRtcEngineKit *const m_engine;
    QMediaDevices *m_mediaDevices = nullptr;
    QHash<int, AgoraRtcDeviceInfoList> m_known;
    QHash<int, QString> m_selected;
    QSet<int> m_testDevices;
    bool m_monitorDeviceChange = false;
    // Qt 6.4 signals no change of its cameras, and the server moves a stream off a device that
    // goes, or flaps, without an error: looked at each second.
    QTimer m_pollTimer;

    std::unique_ptr<AgoraRtcGst::Capture> m_recordTest;
    QString m_recordTestDevice;
    QTimer m_recordTimer;
    int m_recordIntervalMs = 0;                     // while the test runs
    std::atomic<int> m_recordPeak{0};               // written by the microphone's streaming thread
    std::atomic<bool> m_recordTestFailing{false};   // its failure was logged; any thread
    std::atomic<bool> m_playbackTestFailing{false}; // the same, of the speaker test

    // The speaker test's file ends on a streaming thread; its rewind runs here. Made before the
    // capture, gone after it: nothing posts once the capture is gone.
    AgoraRtcMainQueue m_mainQueue;
    std::unique_ptr<AgoraRtcGst::Capture> m_playbackTest; // the file, looping
    AgoraRtcSpeaker m_playbackTestSpeaker{QStringLiteral("speaker test"), AgoraRtcPlaybackStream::Kind::File};
};
