#pragma once
// The media engine's devices: their lists and changes, the choice of one, the stand-ins of a
// simulated member, and the recording and playout device tests.
//
// Threads: main thread only.

#include "platform/rtc/AgoraRtcEngineApi.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class AgoraRtcEngineKit;
class QAudioOutput;
class QAudioSource;
class QIODevice;
class QMediaDevices;
class QMediaPlayer;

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
    // The speaker to play on: the effective one, or the sound server's default once a chosen
    // speaker is no longer listed (unplugged during the class).
    QString playableSpeaker() const;
    // The device types whose stand-in is used whatever is selected.
    void setTestDevices(const QSet<int> &types) { m_testDevices = types; }
    void setMonitorDeviceChange(bool enabled) { m_monitorDeviceChange = enabled; }

    int startRecordingTest(int indicationIntervalMs);
    int stopRecordingTest();
    bool isRecordingTestRunning() const { return m_recordTest != nullptr; }
    int startPlaybackTest(const QString &audioFileName);
    int stopPlaybackTest();
    bool isPlaybackTestRunning() const { return m_playbackTestPlayer != nullptr; }

private:
    void reportChanges(int type);
    void readRecordingLevel();
    void reportRecordingLevel();

    AgoraRtcEngineKit *const m_engine;
    QMediaDevices *m_mediaDevices = nullptr;
    QHash<int, AgoraRtcDeviceInfoList> m_known;
    QHash<int, QString> m_selected;
    QSet<int> m_testDevices;
    bool m_monitorDeviceChange = false;
    // QMediaDevices (Qt 6.4, PulseAudio) updates its lists without signalling: compare them.
    QTimer m_pollTimer;

    QAudioSource *m_recordTest = nullptr;
    QIODevice *m_recordIo = nullptr;
    QTimer m_recordTimer;
    int m_recordIntervalMs = 0;
    int m_recordPeak = 0;

    QMediaPlayer *m_playbackTestPlayer = nullptr;
    QAudioOutput *m_playbackTestOutput = nullptr;
};
