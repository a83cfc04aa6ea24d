// The media engine: its creation, the camera and the local and remote video, courseware sound and
// screen capture.
#include "platform/rtc/AgoraRtcEngineKit.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"
#include "platform/signalling/MqttConnection.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <algorithm>

using rtcdetail::failure;
using rtcdetail::localFileUrl;
using rtcdetail::pickDevice;

namespace {

constexpr int kScreenCaptureIntervalMs = 200;

// Keeps a video widget the size of the view it was put into.
class FillParentFilter : public QObject
{
public:
    FillParentFilter(QWidget *child, QObject *parent) : QObject(parent), m_child(child) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_child && watched == m_child->parentWidget())
            m_child->setGeometry(m_child->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> m_child;
};

QPointer<AgoraRtcEngineKit> &sharedEngine()
{
    static QPointer<AgoraRtcEngineKit> engine;
    return engine;
}

} // namespace

// The engine's native handle with its one extra interface, the media engine for audio-frame observers.
class AgoraRtcEngineKit::NativeHandle final : public agora::rtc::IRtcEngine, public agora::media::IMediaEngine
{
public:
    explicit NativeHandle(AgoraRtcEngineKit *engine) : m_engine(engine) {}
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
        m_engine->m_audioFrameObserver = observer;
        return 0;
    }

private:
    AgoraRtcEngineKit *m_engine;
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
        // Stopped (device tests, calls, pipelines) while the application and its sound server
        // connection are still there, after the gateway that drives it.
        ProcessTeardown::add(ProcessTeardown::MediaEngine, [] { delete sharedEngine().data(); });
    } else {
        engine->setDelegate(delegate);
    }
    return engine.data();
}

AgoraRtcEngineKit::AgoraRtcEngineKit(const QString &appId, AgoraRtcEngineDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_nativeHandle(std::make_unique<NativeHandle>(this))
{
    setDelegate(delegate);
    m_recordTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_recordTimer, &QTimer::timeout, this, &AgoraRtcEngineKit::reportRecordingLevel);
    m_screenTimer.setInterval(kScreenCaptureIntervalMs);
    connect(&m_screenTimer, &QTimer::timeout, this, &AgoraRtcEngineKit::captureScreen);
    m_volumeTimer.setInterval(500);
    connect(&m_volumeTimer, &QTimer::timeout, this, &AgoraRtcEngineKit::reportVolumes);
    watchDevices();
}

AgoraRtcEngineKit::~AgoraRtcEngineKit()
{
    stopRecordingDeviceTest();
    stopPlaybackDeviceTest();
    stopCaptureDeviceTest();
    stopPreview();
    stopAudioMixing();
    dropAllPeers();
    m_cameraCapture.reset();
    m_microphoneCapture.reset();
    m_channel.reset();
}

QString AgoraRtcEngineKit::effectiveDevice(int type) const
{
    const QString selected = m_selectedDevice.value(type);
    if (!m_testDevices && (!selected.isEmpty() || !AgoraRtcMediaConfig::testDevicesEnabled()))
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

void AgoraRtcEngineKit::setBrokerUrl(const QString &url)
{
    m_brokerUrl = url.trimmed();
}

QString AgoraRtcEngineKit::brokerUrl() const
{
    return m_brokerUrl.isEmpty() ? MqttConnection::defaultBrokerUrl() : m_brokerUrl;
}

void AgoraRtcEngineKit::setBrokerCredentials(const QString &username, const QString &password)
{
    m_brokerUsername = username;
    m_brokerPassword = password;
}

void AgoraRtcEngineKit::setDelegate(AgoraRtcEngineDelegate *delegate)
{
    m_delegate = delegate;
}

AgoraRtcEngineDelegate *AgoraRtcEngineKit::delegate() const
{
    return m_delegate.get();
}

// ---- camera ------------------------------------------------------------------------------

int AgoraRtcEngineKit::startCamera(CameraPipeline &pipeline, QWidget *view, bool reportFirstFrame)
{
    stopCamera(pipeline);
    if (!view)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (effectiveDevice(AgoraRtcDeviceTypeVideoCapture) == QLatin1String(AgoraRtcMediaConfig::kTestCameraId)) {
        // The test pattern's frames reach the view from the capture pipeline.
        pipeline.testPattern = true;
        pipeline.widget = new AgoraRtcFrameView(view, m_localCanvas.renderMode);
        updateLocalSources();
        if (reportFirstFrame) {
            QPointer<AgoraRtcEngineKit> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->m_preview.testPattern && self->delegate())
                        self->delegate()->rtcEngineCameraDidReady(self);
                },
                Qt::QueuedConnection);
        }
        return 0;
    }
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return failure(AgoraRtcErrorCodeNotReady);
    const QCameraDevice device =
        pickDevice(cameras, QMediaDevices::defaultVideoInput(), m_selectedDevice.value(AgoraRtcDeviceTypeVideoCapture));
    pipeline.camera = new QCamera(device, this);
    pipeline.testPattern = false;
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
        *connection =
            connect(widget->videoSink(), &QVideoSink::videoFrameChanged, this,
                    [this, clock, connection](const QVideoFrame &frame) {
                        disconnect(*connection);
                        if (AgoraRtcEngineDelegate *d = delegate())
                            d->rtcEngineFirstLocalVideoFrameWithSize(this, QSizeF(frame.size()), clock->elapsed());
                    });
        // The previewed camera is the one the members see: its frames go out too.
        connect(widget->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (m_peers.isEmpty() || !m_sendCamera)
                return;
            const qint64 now = m_joinClock.isValid() ? m_joinClock.elapsed() : 0;
            if (now - m_lastCameraSendMs < 60)
                return;
            m_lastCameraSendMs = now;
            const QSize size = profileSize(m_videoProfile, m_swapWidthAndHeight);
            sendCameraFrame(frame.toImage()
                                .scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                .copy(QRect(QPoint(0, 0), size))
                                .convertToFormat(QImage::Format_RGB32));
        });
        connect(pipeline.camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active) {
                if (AgoraRtcEngineDelegate *d = delegate())
                    d->rtcEngineCameraDidReady(this);
            }
        });
    }
    connect(pipeline.camera, &QCamera::errorOccurred, this,
            [](QCamera::Error, const QString &text) { logWarning(QStringLiteral("camera error: ") + text); });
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
    const bool wasTestPattern = pipeline.testPattern;
    pipeline = CameraPipeline{};
    if (wasTestPattern)
        updateLocalSources();
}

int AgoraRtcEngineKit::startCaptureDeviceTest(QWidget *view)
{
    if (!m_localVideoEnabled)
        return failure(AgoraRtcErrorCodeNotReady);
    m_captureTestView = view;
    return startCamera(m_captureTest, view, false);
}

int AgoraRtcEngineKit::stopCaptureDeviceTest()
{
    stopCamera(m_captureTest);
    return 0;
}

int AgoraRtcEngineKit::enableLocalVideo(bool enabled)
{
    const bool changed = m_localVideoEnabled != enabled;
    m_localVideoEnabled = enabled;
    m_sendCamera = enabled && !m_screenTimer.isActive();
    if (changed)
        sendLocalStateToAll();
    if (!enabled) {
        stopCamera(m_preview);
        stopCamera(m_captureTest);
    } else if (m_previewRequested && !isPreviewing()) {
        startCamera(m_preview, m_localCanvas.view, true);
    }
    updateLocalSources();
    return 0;
}

int AgoraRtcEngineKit::setChannelProfile(int profile)
{
    if (profile != AgoraRtcChannelProfileCommunication && profile != AgoraRtcChannelProfileLiveBroadcasting)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (m_channel)
        return failure(AgoraRtcErrorCodeRefused);
    m_channelProfile = profile;
    return 0;
}

int AgoraRtcEngineKit::enableVideo()
{
    m_videoEnabled = true;
    return 0;
}

int AgoraRtcEngineKit::setVideoProfile(int profile, bool swapWidthAndHeight)
{
    if (profile < 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    m_videoProfile = profile;
    m_swapWidthAndHeight = swapWidthAndHeight;
    return 0;
}

int AgoraRtcEngineKit::setupLocalVideo(const AgoraRtcVideoCanvas &canvas)
{
    m_localCanvas = canvas;
    if (isPreviewing()) {
        // The preview moves into the new view.
        stopCamera(m_preview);
        if (canvas.view && m_localVideoEnabled)
            startCamera(m_preview, canvas.view, true);
    }
    return 0;
}

int AgoraRtcEngineKit::setupRemoteVideo(const AgoraRtcVideoCanvas &canvas)
{
    if (canvas.uid == 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (const AgoraRtcVideoCanvas old = m_remoteCanvases.value(canvas.uid); old.view && old.view != canvas.view) {
        if (AgoraRtcFrameView *frameView = AgoraRtcFrameView::of(old.view))
            frameView->deleteLater();
    }
    m_remoteCanvases.insert(canvas.uid, canvas);
    // A view set after the stream started shows its latest frame at once.
    const QImage frame = m_remoteFrames.value(canvas.uid);
    if (canvas.view && !frame.isNull() && !m_remoteVideoMuted.value(canvas.uid)) {
        AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view);
        (view ? view : new AgoraRtcFrameView(canvas.view, canvas.renderMode))->setFrame(frame);
    }
    return 0;
}

int AgoraRtcEngineKit::startPreview()
{
    m_previewRequested = true;
    if (!m_localVideoEnabled)
        return 0;
    if (!m_localCanvas.view)
        return failure(AgoraRtcErrorCodeNotReady);
    return startCamera(m_preview, m_localCanvas.view, true);
}

int AgoraRtcEngineKit::stopPreview()
{
    m_previewRequested = false;
    stopCamera(m_preview);
    return 0;
}

int AgoraRtcEngineKit::muteRemoteVideoStream(quint64 uid, bool mute)
{
    m_remoteVideoMuted.insert(uid, mute);
    if (mute)
        clearRemoteView(uid);
    else if (const QImage frame = m_remoteFrames.value(uid); !frame.isNull())
        onRemoteFrame(m_peers.value(uid), frame);
    return 0;
}

// ---- audio -------------------------------------------------------------------------------

int AgoraRtcEngineKit::enableAudio()
{
    m_audioEnabled = true;
    return 0;
}

int AgoraRtcEngineKit::muteLocalAudioStream(bool mute)
{
    const bool changed = m_localAudioMuted != mute;
    m_localAudioMuted = mute;
    m_sendAudioMuted = mute;
    if (changed)
        sendLocalStateToAll();
    return 0;
}

int AgoraRtcEngineKit::muteRemoteAudioStream(quint64 uid, bool mute)
{
    m_remoteAudioMuted.insert(uid, mute);
    if (AgoraRtcPeerConnection *peer = m_peers.value(uid))
        peer->setPlaybackMuted(mute);
    return 0;
}

int AgoraRtcEngineKit::startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle)
{
    const QUrl url = localFileUrl(filePath);
    if (url.isEmpty() || cycle == 0 || cycle < -1)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopAudioMixing();
    m_mixPlayer = new QMediaPlayer(this);
    // Always an output, even without a speaker: the player then still runs through the file, so
    // the mixing ends when it should.
    m_mixOutput = new QAudioOutput(pickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(),
                                              m_selectedDevice.value(AgoraRtcDeviceTypeAudioPlayout)),
                                   this);
    m_mixPlayer->setAudioOutput(m_mixOutput);
    m_mixPlayer->setLoops(cycle == -1 ? int(QMediaPlayer::Infinite) : cycle);
    QMediaPlayer *player = m_mixPlayer;
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia || player != m_mixPlayer)
            return;
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineMediaEngineDidAudioMixingFinish(this);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString &text) {
        logWarning(QStringLiteral("audio mixing error: ") + text);
    });
    // Without loopback the members hear it too; each new round of the player restarts their copy.
    if (!loopback) {
        startOutgoingMix(url.toLocalFile(), replace);
        m_mixLastPosition = 0;
        connect(player, &QMediaPlayer::positionChanged, this, [this, player, replace](qint64 position) {
            if (player == m_mixPlayer && position + 1000 < m_mixLastPosition)
                startOutgoingMix(m_mixPath, replace);
            m_mixLastPosition = position;
        });
    }
    m_mixPlayer->setSource(url);
    m_mixPlayer->play();
    return 0;
}

bool AgoraRtcEngineKit::isAudioMixing() const
{
    return m_mixPlayer && m_mixPlayer->playbackState() != QMediaPlayer::StoppedState;
}

int AgoraRtcEngineKit::pauseAudioMixing()
{
    if (!m_mixPlayer)
        return failure(AgoraRtcErrorCodeNotReady);
    m_mixPlayer->pause();
    if (m_mixCapture)
        m_mixCapture->setPaused(true);
    return 0;
}

int AgoraRtcEngineKit::resumeAudioMixing()
{
    if (!m_mixPlayer)
        return failure(AgoraRtcErrorCodeNotReady);
    m_mixPlayer->play();
    if (m_mixCapture)
        m_mixCapture->setPaused(false);
    return 0;
}

int AgoraRtcEngineKit::stopAudioMixing()
{
    if (m_mixPlayer) {
        QMediaPlayer *player = m_mixPlayer;
        m_mixPlayer = nullptr;
        player->stop();
        player->deleteLater();
    }
    if (m_mixOutput)
        m_mixOutput->deleteLater();
    m_mixOutput = nullptr;
    stopOutgoingMix();
    return 0;
}

int AgoraRtcEngineKit::startRecordingService(const QString &recordingKey)
{
    // The recording service is accepted and noted; the key itself is never logged.
    if (recordingKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    m_recordingService = true;
    logInfo(QStringLiteral("recording service started for channel ") + m_channelName);
    return 0;
}

int AgoraRtcEngineKit::stopRecordingService(const QString &)
{
    if (m_recordingService)
        logInfo(QStringLiteral("recording service stopped for channel ") + m_channelName);
    m_recordingService = false;
    return 0;
}

// ---- screen capture ------------------------------------------------------------------------

int AgoraRtcEngineKit::startScreenCapture(quint64 windowId)
{
    if (!QGuiApplication::primaryScreen())
        return failure(AgoraRtcErrorCodeNotReady);
    m_screenWindowId = windowId;
    m_lastScreenFrame = QImage();
    m_screenTimer.start();
    m_sendCamera = false;
    captureScreen();
    return 0;
}

int AgoraRtcEngineKit::stopScreenCapture()
{
    m_screenTimer.stop();
    m_sendCamera = m_localVideoEnabled;
    return 0;
}

void AgoraRtcEngineKit::captureScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPixmap pixmap = screen->grabWindow(static_cast<WId>(m_screenWindowId));
    if (pixmap.isNull())
        return;
    m_lastScreenFrame = pixmap.toImage();
    if (m_peers.isEmpty() || !m_localVideoEnabled)
        return;
    // The shared picture goes out at the screen-sharing profile, kept whole inside black bars.
    const QSize size = profileSize(AgoraRtcVideoProfile480P, false);
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const QImage scaled = m_lastScreenFrame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&frame);
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    painter.end();
    std::lock_guard<std::mutex> lock(m_peerMutex);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushVideo(frame);
}

agora::rtc::IRtcEngine *AgoraRtcEngineKit::getNativeHandle()
{
    return m_nativeHandle.get();
}
