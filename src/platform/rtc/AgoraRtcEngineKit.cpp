#include "platform/rtc/AgoraRtcEngineKit.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/signalling/MqttConnection.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCamera>
#include <QCoreApplication>
#include <QCameraDevice>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kScreenCaptureIntervalMs = 200;

int failure(AgoraRtcErrorCode code) { return -static_cast<int>(code); }

// Keeps a video widget the size of the view it was put into.
class FillParentFilter : public QObject {
public:
    FillParentFilter(QWidget *child, QObject *parent) : QObject(parent), child_(child) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && child_ && watched == child_->parentWidget())
            child_->setGeometry(child_->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> child_;
};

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

template <typename Device>
Device pickDevice(const QList<Device> &devices, const Device &fallback, const QString &id)
{
    if (!id.isEmpty()) {
        for (const Device &d : devices) {
            if (QString::fromUtf8(d.id()) == id)
                return d;
        }
    }
    return fallback;
}

QUrl localFileUrl(const QString &path)
{
    QUrl url(path);
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).isFile() ? url : QUrl();
    if (QFileInfo(path).isFile())
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return {};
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
    case QAudioFormat::Int16: {
        const qsizetype n = data.size() / 2;
        for (qsizetype i = 0; i < n; ++i) {
            qint16 s;
            std::memcpy(&s, data.constData() + i * 2, 2);
            peak = std::max(peak, std::abs(s / 32768.0));
        }
        break;
    }
    case QAudioFormat::Int32: {
        const qsizetype n = data.size() / 4;
        for (qsizetype i = 0; i < n; ++i) {
            qint32 s;
            std::memcpy(&s, data.constData() + i * 4, 4);
            peak = std::max(peak, std::abs(s / 2147483648.0));
        }
        break;
    }
    case QAudioFormat::Float: {
        const qsizetype n = data.size() / 4;
        for (qsizetype i = 0; i < n; ++i) {
            float s;
            std::memcpy(&s, data.constData() + i * 4, 4);
            peak = std::max(peak, double(std::abs(s)));
        }
        break;
    }
    default:
        break;
    }
    return std::clamp(int(std::lround(peak * 255.0)), 0, 255);
}

QPointer<AgoraRtcEngineKit> &sharedEngine()
{
    static QPointer<AgoraRtcEngineKit> engine;
    return engine;
}

} // namespace

// The engine's native handle with its one extra interface, the media engine for audio-frame observers.
class AgoraRtcEngineKit::NativeHandle final : public agora::rtc::IRtcEngine, public agora::media::IMediaEngine {
public:
    explicit NativeHandle(AgoraRtcEngineKit *engine) : engine_(engine) {}
    ~NativeHandle() = default;

    void release() override {}
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE iid, void **inter) override
    {
        if (!inter)
            return failure(AgoraRtcErrorCodeInvalidArgument);
        if (iid != agora::rtc::AGORA_IID_MEDIA_ENGINE) {
            *inter = nullptr;
            return failure(AgoraRtcErrorCodeNotReady);
        }
        *inter = static_cast<agora::media::IMediaEngine *>(this);
        return 0;
    }
    int registerAudioFrameObserver(agora::media::IAudioFrameObserver *observer) override
    {
        engine_->audioFrameObserver_ = observer;
        return 0;
    }

private:
    AgoraRtcEngineKit *engine_;
};

AgoraRtcEngineKit *AgoraRtcEngineKit::sharedEngineWithAppId(const QString &appId, AgoraRtcEngineDelegate *delegate)
{
    QPointer<AgoraRtcEngineKit> &engine = sharedEngine();
    if (!engine) {
        engine = new AgoraRtcEngineKit(appId, delegate);
        // The engine belongs to the main thread, whichever thread asked first.
        if (QCoreApplication::instance()) {
            engine->moveToThread(QCoreApplication::instance()->thread());
            engine->setParent(QCoreApplication::instance());
        }
    } else {
        engine->setDelegate(delegate);
    }
    return engine.data();
}

AgoraRtcEngineKit::AgoraRtcEngineKit(const QString &appId, AgoraRtcEngineDelegate *delegate, QObject *parent)
    : QObject(parent), appId_(appId), nativeHandle_(std::make_unique<NativeHandle>(this))
{
    setDelegate(delegate);
    recordTimer_.setTimerType(Qt::PreciseTimer);
    connect(&recordTimer_, &QTimer::timeout, this, &AgoraRtcEngineKit::reportRecordingLevel);
    screenTimer_.setInterval(kScreenCaptureIntervalMs);
    connect(&screenTimer_, &QTimer::timeout, this, &AgoraRtcEngineKit::captureScreen);
    watchDevices();
}

AgoraRtcEngineKit::~AgoraRtcEngineKit()
{
    stopRecordingDeviceTest();
    stopPlaybackDeviceTest();
    stopCaptureDeviceTest();
    stopPreview();
    stopAudioMixing();
    channel_.reset();
}

void AgoraRtcEngineKit::setBrokerUrl(const QString &url) { brokerUrl_ = url.trimmed(); }

QString AgoraRtcEngineKit::brokerUrl() const
{
    return brokerUrl_.isEmpty() ? MqttConnection::defaultBrokerUrl() : brokerUrl_;
}

void AgoraRtcEngineKit::setBrokerCredentials(const QString &username, const QString &password)
{
    brokerUsername_ = username;
    brokerPassword_ = password;
}

void AgoraRtcEngineKit::setDelegate(AgoraRtcEngineDelegate *delegate)
{
    delegate_ = delegate;
}

AgoraRtcEngineDelegate *AgoraRtcEngineKit::delegate() const
{
    return delegate_.get();
}

// ---- devices -------------------------------------------------------------------------------

void AgoraRtcEngineKit::watchDevices()
{
    mediaDevices_ = new QMediaDevices(this);
    for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                     int(AgoraRtcDeviceTypeVideoCapture)})
        knownDevices_.insert(type, listDevices(type));
    connect(mediaDevices_, &QMediaDevices::audioInputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeAudioRecording); });
    connect(mediaDevices_, &QMediaDevices::audioOutputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeAudioPlayout); });
    connect(mediaDevices_, &QMediaDevices::videoInputsChanged, this,
            [this] { reportDeviceChanges(AgoraRtcDeviceTypeVideoCapture); });
    devicePollTimer_.setInterval(kDevicePollIntervalMs);
    connect(&devicePollTimer_, &QTimer::timeout, this, [this] {
        if (!delegate())
            return;
        for (int type : {int(AgoraRtcDeviceTypeAudioRecording), int(AgoraRtcDeviceTypeAudioPlayout),
                         int(AgoraRtcDeviceTypeVideoCapture)})
            reportDeviceChanges(type);
    });
    devicePollTimer_.start();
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

void AgoraRtcEngineKit::reportDeviceChanges(int type)
{
    const AgoraRtcDeviceInfoList now = listDevices(type);
    const QList<DeviceStateChange> changes = deviceStateChanges(knownDevices_.value(type), now);
    knownDevices_.insert(type, now);
    for (const DeviceStateChange &change : changes) {
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDeviceStateChanged(this, change.deviceId, type, change.state);
    }
}

AgoraRtcDeviceInfoList AgoraRtcEngineKit::enumerateDevices(int type) { return listDevices(type); }

int AgoraRtcEngineKit::setDevice(int type, const QString &deviceId)
{
    const AgoraRtcDeviceInfoList list = listDevices(type);
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == deviceId; });
    if (!known)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    const bool changed = selectedDevice_.value(type) != deviceId;
    selectedDevice_.insert(type, deviceId);
    if (!changed)
        return 0;
    // A running device test moves to the new device.
    if (type == AgoraRtcDeviceTypeAudioRecording && recordTest_)
        startRecordingDeviceTest(recordIntervalMs_);
    else if (type == AgoraRtcDeviceTypeAudioPlayout && playbackTestOutput_)
        playbackTestOutput_->setDevice(pickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), deviceId));
    else if (type == AgoraRtcDeviceTypeVideoCapture && captureTest_.camera && captureTestView_)
        startCamera(captureTest_, captureTestView_, false);
    return 0;
}

int AgoraRtcEngineKit::monitorDeviceChange(bool enabled)
{
    monitorDeviceChange_ = enabled;
    return 0;
}

// ---- recording-device test ---------------------------------------------------------------

int AgoraRtcEngineKit::startRecordingDeviceTest(int indicationIntervalMs)
{
    if (indicationIntervalMs <= 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopRecordingDeviceTest();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    const QAudioDevice device =
        pickDevice(inputs, QMediaDevices::defaultAudioInput(), selectedDevice_.value(AgoraRtcDeviceTypeAudioRecording));
    if (device.isNull())
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    recordTest_ = new QAudioSource(device, device.preferredFormat(), this);
    recordPeak_ = 0;
    recordIo_ = recordTest_->start();
    if (!recordIo_) {
        delete recordTest_;
        recordTest_ = nullptr;
        return failure(AgoraRtcErrorCodeAdmNoRecordingDevice);
    }
    connect(recordIo_, &QIODevice::readyRead, this, &AgoraRtcEngineKit::readRecordingLevel);
    recordIntervalMs_ = indicationIntervalMs;
    recordTimer_.start(indicationIntervalMs);
    return 0;
}

void AgoraRtcEngineKit::readRecordingLevel()
{
    if (!recordIo_ || !recordTest_)
        return;
    recordPeak_ = std::max(recordPeak_, peakLevel(recordIo_->readAll(), recordTest_->format()));
}

void AgoraRtcEngineKit::reportRecordingLevel()
{
    readRecordingLevel();
    const int level = recordPeak_;
    recordPeak_ = 0;
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(this, {AgoraRtcAudioVolumeInfo{0, level}}, level);
}

int AgoraRtcEngineKit::stopRecordingDeviceTest()
{
    recordTimer_.stop();
    if (recordTest_) {
        recordTest_->stop();
        recordTest_->deleteLater();
    }
    recordTest_ = nullptr;
    recordIo_ = nullptr;
    recordPeak_ = 0;
    return 0;
}

// ---- playout-device test -------------------------------------------------------------------

int AgoraRtcEngineKit::startPlaybackDeviceTest(const QString &audioFileName)
{
    stopPlaybackDeviceTest();
    const QUrl url = localFileUrl(audioFileName);
    if (url.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (outputs.isEmpty())
        return failure(AgoraRtcErrorCodeAdmNoPlayoutDevice);
    playbackTestOutput_ = new QAudioOutput(
        pickDevice(outputs, QMediaDevices::defaultAudioOutput(), selectedDevice_.value(AgoraRtcDeviceTypeAudioPlayout)),
        this);
    playbackTestPlayer_ = new QMediaPlayer(this);
    playbackTestPlayer_->setAudioOutput(playbackTestOutput_);
    playbackTestPlayer_->setLoops(QMediaPlayer::Infinite);
    playbackTestPlayer_->setSource(url);
    playbackTestPlayer_->play();
    return 0;
}

int AgoraRtcEngineKit::stopPlaybackDeviceTest()
{
    if (playbackTestPlayer_) {
        playbackTestPlayer_->stop();
        playbackTestPlayer_->deleteLater();
        playbackTestOutput_->deleteLater();
    }
    playbackTestPlayer_ = nullptr;
    playbackTestOutput_ = nullptr;
    return 0;
}

// ---- camera ------------------------------------------------------------------------------

int AgoraRtcEngineKit::startCamera(CameraPipeline &pipeline, QWidget *view, bool reportFirstFrame)
{
    stopCamera(pipeline);
    if (!view)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return failure(AgoraRtcErrorCodeNotReady);
    const QCameraDevice device =
        pickDevice(cameras, QMediaDevices::defaultVideoInput(), selectedDevice_.value(AgoraRtcDeviceTypeVideoCapture));
    pipeline.camera = new QCamera(device, this);
    pipeline.session = new QMediaCaptureSession(this);
    pipeline.session->setCamera(pipeline.camera);
    auto *widget = new QVideoWidget(view);
    widget->setGeometry(view->rect());
    view->installEventFilter(new FillParentFilter(widget, widget));
    widget->show();
    pipeline.widget = widget;
    pipeline.session->setVideoOutput(widget);
    if (reportFirstFrame) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(widget->videoSink(), &QVideoSink::videoFrameChanged, this,
                              [this, clock, connection](const QVideoFrame &frame) {
                                  disconnect(*connection);
                                  if (AgoraRtcEngineDelegate *d = delegate())
                                      d->rtcEngineFirstLocalVideoFrameWithSize(this, QSizeF(frame.size()),
                                                                               clock->elapsed());
                              });
        connect(pipeline.camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active) {
                if (AgoraRtcEngineDelegate *d = delegate())
                    d->rtcEngineCameraDidReady(this);
            }
        });
    }
    connect(pipeline.camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        logWarning(QStringLiteral("camera error: ") + text);
    });
    pipeline.camera->start();
    return 0;
}

void AgoraRtcEngineKit::stopCamera(CameraPipeline &pipeline)
{
    if (pipeline.camera) {
        pipeline.camera->stop();
        pipeline.camera->deleteLater();
    }
    if (pipeline.session)
        pipeline.session->deleteLater();
    if (pipeline.widget)
        pipeline.widget->deleteLater();
    pipeline = CameraPipeline{};
}

int AgoraRtcEngineKit::startCaptureDeviceTest(QWidget *view)
{
    if (!localVideoEnabled_)
        return failure(AgoraRtcErrorCodeNotReady);
    captureTestView_ = view;
    return startCamera(captureTest_, view, false);
}

int AgoraRtcEngineKit::stopCaptureDeviceTest()
{
    stopCamera(captureTest_);
    return 0;
}

int AgoraRtcEngineKit::enableLocalVideo(bool enabled)
{
    localVideoEnabled_ = enabled;
    if (!enabled) {
        stopCamera(preview_);
        stopCamera(captureTest_);
    } else if (previewRequested_ && !preview_.camera) {
        startCamera(preview_, localCanvas_.view, true);
    }
    return 0;
}

int AgoraRtcEngineKit::setChannelProfile(int profile)
{
    if (profile != AgoraRtcChannelProfileCommunication && profile != AgoraRtcChannelProfileLiveBroadcasting)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (channel_)
        return failure(AgoraRtcErrorCodeRefused);
    channelProfile_ = profile;
    return 0;
}

int AgoraRtcEngineKit::enableVideo()
{
    videoEnabled_ = true;
    return 0;
}

int AgoraRtcEngineKit::setVideoProfile(int profile, bool swapWidthAndHeight)
{
    if (profile < 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    videoProfile_ = profile;
    swapWidthAndHeight_ = swapWidthAndHeight;
    return 0;
}

int AgoraRtcEngineKit::setupLocalVideo(const AgoraRtcVideoCanvas &canvas)
{
    localCanvas_ = canvas;
    if (preview_.camera) {
        // The preview moves into the new view.
        stopCamera(preview_);
        if (canvas.view && localVideoEnabled_)
            startCamera(preview_, canvas.view, true);
    }
    return 0;
}

int AgoraRtcEngineKit::setupRemoteVideo(const AgoraRtcVideoCanvas &canvas)
{
    if (canvas.uid == 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    remoteCanvases_.insert(canvas.uid, canvas);
    return 0;
}

int AgoraRtcEngineKit::startPreview()
{
    previewRequested_ = true;
    if (!localVideoEnabled_)
        return 0;
    if (!localCanvas_.view)
        return failure(AgoraRtcErrorCodeNotReady);
    return startCamera(preview_, localCanvas_.view, true);
}

int AgoraRtcEngineKit::stopPreview()
{
    previewRequested_ = false;
    stopCamera(preview_);
    return 0;
}

int AgoraRtcEngineKit::muteRemoteVideoStream(quint64 uid, bool mute)
{
    remoteVideoMuted_.insert(uid, mute);
    return 0;
}

// ---- audio -------------------------------------------------------------------------------

int AgoraRtcEngineKit::enableAudio()
{
    audioEnabled_ = true;
    return 0;
}

int AgoraRtcEngineKit::muteLocalAudioStream(bool mute)
{
    localAudioMuted_ = mute;
    return 0;
}

int AgoraRtcEngineKit::muteRemoteAudioStream(quint64 uid, bool mute)
{
    remoteAudioMuted_.insert(uid, mute);
    return 0;
}

int AgoraRtcEngineKit::startAudioMixing(const QString &filePath, bool, bool, int cycle)
{
    const QUrl url = localFileUrl(filePath);
    if (url.isEmpty() || cycle == 0 || cycle < -1)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopAudioMixing();
    mixPlayer_ = new QMediaPlayer(this);
    // Always an output, even without a speaker: the player then still runs through the file, so
    // the mixing ends when it should.
    mixOutput_ = new QAudioOutput(pickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(),
                                             selectedDevice_.value(AgoraRtcDeviceTypeAudioPlayout)),
                                  this);
    mixPlayer_->setAudioOutput(mixOutput_);
    mixPlayer_->setLoops(cycle == -1 ? int(QMediaPlayer::Infinite) : cycle);
    QMediaPlayer *player = mixPlayer_;
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia || player != mixPlayer_)
            return;
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineMediaEngineDidAudioMixingFinish(this);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString &text) {
        logWarning(QStringLiteral("audio mixing error: ") + text);
    });
    mixPlayer_->setSource(url);
    mixPlayer_->play();
    return 0;
}

bool AgoraRtcEngineKit::isAudioMixing() const
{
    return mixPlayer_ && mixPlayer_->playbackState() != QMediaPlayer::StoppedState;
}

int AgoraRtcEngineKit::pauseAudioMixing()
{
    if (!mixPlayer_)
        return failure(AgoraRtcErrorCodeNotReady);
    mixPlayer_->pause();
    return 0;
}

int AgoraRtcEngineKit::resumeAudioMixing()
{
    if (!mixPlayer_)
        return failure(AgoraRtcErrorCodeNotReady);
    mixPlayer_->play();
    return 0;
}

int AgoraRtcEngineKit::stopAudioMixing()
{
    if (mixPlayer_) {
        QMediaPlayer *player = mixPlayer_;
        mixPlayer_ = nullptr;
        player->stop();
        player->deleteLater();
    }
    if (mixOutput_)
        mixOutput_->deleteLater();
    mixOutput_ = nullptr;
    return 0;
}

int AgoraRtcEngineKit::startRecordingService(const QString &recordingKey)
{
    // The recording service is accepted and noted; the key itself is never logged.
    if (recordingKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    recordingService_ = true;
    logInfo(QStringLiteral("recording service started for channel ") + channelName_);
    return 0;
}

int AgoraRtcEngineKit::stopRecordingService(const QString &)
{
    if (recordingService_)
        logInfo(QStringLiteral("recording service stopped for channel ") + channelName_);
    recordingService_ = false;
    return 0;
}

// ---- screen capture ------------------------------------------------------------------------

int AgoraRtcEngineKit::startScreenCapture(quint64 windowId)
{
    if (!QGuiApplication::primaryScreen())
        return failure(AgoraRtcErrorCodeNotReady);
    screenWindowId_ = windowId;
    lastScreenFrame_ = QImage();
    captureScreen();
    screenTimer_.start();
    return 0;
}

int AgoraRtcEngineKit::stopScreenCapture()
{
    screenTimer_.stop();
    return 0;
}

void AgoraRtcEngineKit::captureScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPixmap pixmap = screen->grabWindow(static_cast<WId>(screenWindowId_));
    if (!pixmap.isNull())
        lastScreenFrame_ = pixmap.toImage();
}

// ---- channel -----------------------------------------------------------------------------

bool AgoraRtcEngineKit::isInChannel() const { return channel_ && joined_; }

QList<quint64> AgoraRtcEngineKit::remoteUids() const { return remoteMembers_.keys(); }

int AgoraRtcEngineKit::joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &,
                                        quint64 uid, AgoraRtcJoinSuccessBlock joinSuccess)
{
    if (!AgoraRtcMediaChannel::isValidChannelName(channelName))
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (channel_)
        return failure(AgoraRtcErrorCodeJoinChannelRejected);
    if (uid == 0) {
        // A uid of 0 asks the engine for one; stay within 32 bits as other members expect.
        uid = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    }
    const QString username = brokerUsername_.isEmpty() ? QString::number(uid) : brokerUsername_;
    const QString password = brokerUsername_.isEmpty() ? channelKey : brokerPassword_;
    auto channel = std::make_unique<AgoraRtcMediaChannel>(brokerUrl(), channelName, uid, username, password);
    AgoraRtcMediaChannel *raw = channel.get();
    connect(raw, &AgoraRtcMediaChannel::joined, this, [this, raw] { onChannelJoined(raw); });
    connect(raw, &AgoraRtcMediaChannel::memberChanged, this,
            [this, raw](quint64 member, bool present, bool dropped) { onChannelMember(raw, member, present, dropped); });
    connect(raw, &AgoraRtcMediaChannel::lost, this, [this, raw] { onChannelLost(raw); });
    connect(raw, &AgoraRtcMediaChannel::refused, this, [this, raw](int reason) { onChannelRefused(raw, reason); });
    QString error;
    if (!channel->open(&error)) {
        logWarning(QStringLiteral("media channel cannot reach the broker: ") + error);
        return failure(AgoraRtcErrorCodeNotReady);
    }
    channel_ = std::move(channel);
    channelName_ = channelName;
    channelKey_ = channelKey;
    localUid_ = uid;
    joinSuccess_ = std::move(joinSuccess);
    joined_ = false;
    remoteMembers_.clear();
    joinClock_.start();
    return 0;
}

void AgoraRtcEngineKit::onChannelJoined(AgoraRtcMediaChannel *channel)
{
    if (channel != channel_.get() || joined_)
        return;
    joined_ = true;
    AgoraRtcJoinSuccessBlock block = std::move(joinSuccess_);
    joinSuccess_ = nullptr;
    if (block)
        block(channelName_, localUid_, joinClock_.elapsed());
}

void AgoraRtcEngineKit::onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped)
{
    if (channel != channel_.get() || uid == localUid_)
        return;
    if (present) {
        if (remoteMembers_.contains(uid))
            return;
        remoteMembers_.insert(uid, true);
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDidJoinedOfUid(this, uid, joinClock_.isValid() ? joinClock_.elapsed() : 0);
        return;
    }
    if (!remoteMembers_.remove(uid))
        return;
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOfflineOfUid(this, uid,
                                    dropped ? AgoraRtcUserOfflineReasonDropped : AgoraRtcUserOfflineReasonQuit);
}

void AgoraRtcEngineKit::onChannelLost(AgoraRtcMediaChannel *channel)
{
    if (channel != channel_.get())
        return;
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineConnectionDidLost(this);
}

void AgoraRtcEngineKit::onChannelRefused(AgoraRtcMediaChannel *channel, int reason)
{
    if (channel != channel_.get())
        return;
    // A refused login means the channel key was not accepted.
    logWarning(QStringLiteral("media channel refused by the broker, reason %1").arg(reason));
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOccurError(this, AgoraRtcErrorCodeInvalidChannelKey);
}

int AgoraRtcEngineKit::leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock)
{
    if (!channel_)
        return failure(AgoraRtcErrorCodeLeaveChannelRejected);
    std::unique_ptr<AgoraRtcMediaChannel> channel = std::move(channel_);
    AgoraRtcMediaChannel *raw = channel.release();
    const qint64 duration = joinClock_.isValid() ? joinClock_.elapsed() / 1000 : 0;
    const qint64 users = remoteMembers_.size() + 1;
    joined_ = false;
    joinSuccess_ = nullptr;
    remoteMembers_.clear();
    channelName_.clear();
    channelKey_.clear();
    localUid_ = 0;
    QPointer<AgoraRtcEngineKit> self(this);
    raw->close([self, raw, leaveChannelBlock, duration, users] {
        raw->deleteLater();
        if (self && leaveChannelBlock) {
            AgoraRtcStats stats;
            stats.duration = duration;
            stats.users = users;
            leaveChannelBlock(stats);
        }
    });
    return 0;
}

int AgoraRtcEngineKit::renewChannelKey(const QString &channelKey)
{
    if (channelKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (!channel_)
        return failure(AgoraRtcErrorCodeNotReady);
    channelKey_ = channelKey;
    QPointer<AgoraRtcEngineKit> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->delegate())
                self->delegate()->rtcEngineDidApiCallExecute(self, QString::fromLatin1(AgoraRtcApiRenewChannelKey), 0);
        },
        Qt::QueuedConnection);
    return 0;
}

agora::rtc::IRtcEngine *AgoraRtcEngineKit::getNativeHandle() { return nativeHandle_.get(); }

void AgoraRtcEngineKit::dropChannelConnectionForTesting()
{
    if (channel_)
        channel_->abortForTesting();
}
