// The media engine: its creation and teardown, the calls it passes to its parts, the camera and
// the local video, courseware sound and screen capture.
#include "platform/rtc/AgoraRtcEngineKit.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcCall.h"
#include "platform/rtc/AgoraRtcEngineDevices.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcOutgoingMedia.h"
#include "platform/rtc/AgoraRtcScreenGrabber.h"
#include "platform/signalling/MqttConnection.h"

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QRandomGenerator>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <algorithm>

using rtcdetail::failure;
using rtcdetail::localFileUrl;
using rtcdetail::pickDevice;

namespace {

// Milliseconds between two ticks of the screen timer: 200 makes at most five grabs a second.
constexpr int kScreenCaptureIntervalMs = 200;

// Keeps a video widget the size of the view it was put into.
class FillParentFilter : public QObject
{
public:
    // startCamera gives the video widget as both child and parent, so the filter is deleted with
    // the widget and none is left behind on a view that is used again.
    FillParentFilter(QWidget *child, QObject *parent) : QObject(parent), m_child(child) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The parent is looked up at the time of the event: once the widget sits in another view,
        // a resize of the old one no longer changes it.
        if (event->type() == QEvent::Resize && m_child && watched == m_child->parentWidget())
            m_child->setGeometry(m_child->parentWidget()->rect());
        // False lets the event go on, so the view still handles its own resize.
        return false;
    }

private:
    // Turns null when the widget is deleted; eventFilter then does nothing.
    QPointer<QWidget> m_child;
};

// Holds the one engine. The pointer turns null by itself when the engine is deleted, so the next
// sharedEngineWithAppId builds a new one, and deleting it twice at teardown does no harm.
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
    // The engine owns this handle through a unique_ptr and passes itself in, so the plain pointer
    // needs no ownership of its own.
    explicit NativeHandle(AgoraRtcEngineKit *engine) : m_engine(engine) {}
    ~NativeHandle() = default;

    // Does nothing, because the handle's life belongs to the engine: a caller's release must not
    // end it.
    void release() override {}
    // Only the media engine's id is answered. With another id the caller's pointer is set to null
    // before the failure is returned, so it never keeps an old value; a null `inter` is refused
    // before anything is written.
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
        m_engine->m_outgoing->setAudioFrameObserver(observer);
        return 0;
    }

private:
    AgoraRtcEngineKit *m_engine;
};

// Makes the engine on the first call. While it lives, a later call only replaces the delegate,
// also by a null one, and its app id is ignored.
AgoraRtcEngineKit *AgoraRtcEngineKit::sharedEngineWithAppId(const QString &appId, AgoraRtcEngineDelegate *delegate)
{
    QPointer<AgoraRtcEngineKit> &engine = sharedEngine();
    if (!engine) {
        // Made without a parent, because Qt does not move an object that has one to another
        // thread. The parent follows after the move, when both belong to the same thread.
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

// The parts are built in the order they need each other: the devices first, as the call's host
// functions ask them, then the outgoing media, which the call is given as a plain pointer. The
// destructor takes them down the other way round.
AgoraRtcEngineKit::AgoraRtcEngineKit(const QString &appId, AgoraRtcEngineDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_nativeHandle(std::make_unique<NativeHandle>(this))
{
    setDelegate(delegate);
    m_screenTimer.setInterval(kScreenCaptureIntervalMs);
    connect(&m_screenTimer, &QTimer::timeout, this, &AgoraRtcEngineKit::captureScreen);
    m_devices = std::make_unique<AgoraRtcEngineDevices>(this);
    // Test-pattern frames come from the camera's streaming thread; the views are drawn here.
    m_outgoing = std::make_unique<AgoraRtcOutgoingMedia>(
        [this](const QImage &frame) { m_mainQueue.postTo(this, [this, frame] { showTestPatternFrame(frame); }); });
    // The call gets functions rather than values, so it reads the broker, the speaker and the mute
    // state as they are when it asks, not as they were at construction.
    AgoraRtcCall::Host host;
    host.brokerUrl = [this] { return brokerUrl(); };
    host.speakerDevice = [this] { return m_devices->playableSpeaker(); };
    host.localAudioMuted = [this] { return m_localAudioMuted; };
    host.localVideoEnabled = [this] { return m_localVideoEnabled; };
    host.peersChanged = [this] { updateLocalSources(); };
    m_call = std::make_unique<AgoraRtcCall>(this, m_outgoing.get(), std::move(host));
    m_screenGrabber = std::make_unique<AgoraRtcScreenGrabber>([outgoing = m_outgoing.get()](const QImage &picture) {
        // The shared picture goes out at the screen-sharing profile, kept whole inside black bars.
        const QSize size = profileSize(AgoraRtcVideoProfile480P, false);
        // The profile gives 640x480. A picture of 1920x1080 is scaled to 640x360 and drawn at y =
        // (480 - 360) / 2 = 60, which leaves a black bar of 60 rows above and below.
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(Qt::black);
        const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&frame);
        painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
        // Ended before the frame is handed on, so that no painter is still active on the image.
        painter.end();
        outgoing->sendScreenFrame(frame);
    });
    connect(m_devices.get(), &AgoraRtcEngineDevices::soundDevicesChanged, this, &AgoraRtcEngineKit::followSoundDevices);
    connect(m_devices.get(), &AgoraRtcEngineDevices::soundPlacesDue, this, &AgoraRtcEngineKit::keepSoundInPlace);
}

// The stops below still reach into m_outgoing and m_devices, so these are reset last. With
// m_tearingDown set, updateLocalSources, followSoundDevices and keepSoundInPlace return at once,
// and stopping a preview cannot start a source again.
AgoraRtcEngineKit::~AgoraRtcEngineKit()
{
    // Nothing new starts from here on.
    m_tearingDown = true;
    // Device tests and local views first, on this thread.
    m_devices->stopRecordingTest();
    m_devices->stopPlaybackTest();
    stopCaptureDeviceTest();
    stopPreview();
    stopScreenCapture();
    stopAudioMixing();
    // Then the capture: its streaming threads are joined, nothing more is sent.
    m_outgoing->stopCapture();
    // Then the call: the peers' pipelines stop, the channel's connection closes.
    m_call.reset();
    // Gone only after the call, which holds a plain pointer to it.
    m_outgoing.reset();
    m_devices.reset();
}

// Only stores the address, which is read the next time brokerUrl() is asked. One of nothing but
// spaces is trimmed to empty and so means the default broker.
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
    m_call->setBrokerCredentials(username, password);
}

// With `enabled` false the set is emptied, whatever `types` holds. Nothing is restarted here: the
// change shows when the effective device is next asked for.
void AgoraRtcEngineKit::setTestDevices(bool enabled, const QSet<int> &types)
{
    m_devices->setTestDevices(enabled ? types : QSet<int>());
}

// May be null; the engine checks delegate() before it reports anything.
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
    // Stopped before the checks, so a start that fails leaves the pipeline empty and not running
    // on the old camera.
    stopCamera(pipeline);
    if (!view)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    // Asks for the effective device, not the selected one: a simulated member uses the pattern
    // even when a real camera is selected.
    if (m_devices->effective(AgoraRtcDeviceTypeVideoCapture) == QLatin1String(AgoraRtcMediaConfig::kTestCameraId)) {
        // The test pattern's frames reach the view from the capture pipeline.
        pipeline.testPattern = true;
        pipeline.widget = new AgoraRtcFrameView(view, m_localCanvas.renderMode);
        // Must come after testPattern is set, since updateLocalSources reads that flag to decide
        // whether the pattern runs.
        updateLocalSources();
        if (reportFirstFrame) {
            // Queued, so the delegate hears of the camera after startCamera has returned, as with
            // a real one. If the preview's pattern was stopped in the meantime, nothing is
            // reported.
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
        pickDevice(cameras, QMediaDevices::defaultVideoInput(), m_devices->selected(AgoraRtcDeviceTypeVideoCapture));
    // Camera and session are children of the engine, while the widget below is a child of the view
    // and can go earlier, together with it.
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
    // Asked for by the preview alone. The capture test passes false, so it neither reports to the
    // delegate nor sends its frames to the members.
    if (reportFirstFrame) {
        // Started before the camera is, so the time reported with the first frame includes the
        // opening of the camera.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // The handler has to know its own connection to end it, but connect returns that only
        // after the handler is made. The shared pointer is captured empty and filled by the
        // assignment.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            connect(widget->videoSink(), &QVideoSink::videoFrameChanged, this,
                    [this, clock, connection](const QVideoFrame &frame) {
                        // Ends this connection at its first signal, so the delegate is told once
                        // for each start. sendPreviewFrame has a connection of its own and goes
                        // on.
                        disconnect(*connection);
                        if (AgoraRtcEngineDelegate *d = delegate())
                            d->rtcEngineFirstLocalVideoFrameWithSize(this, QSizeF(frame.size()), clock->elapsed());
                    });
        // The previewed camera is the one the members see: its frames go out too.
        connect(widget->videoSink(), &QVideoSink::videoFrameChanged, this, &AgoraRtcEngineKit::sendPreviewFrame);
        connect(pipeline.camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active) {
                if (AgoraRtcEngineDelegate *d = delegate())
                    d->rtcEngineCameraDidReady(this);
            }
        });
    }
    // The 0 returned below says that the camera was told to start, not that it delivers pictures;
    // an error it signals goes to the log.
    connect(pipeline.camera, &QCamera::errorOccurred, this,
            [](QCamera::Error, const QString &text) { logWarning(QStringLiteral("camera error: ") + text); });
    pipeline.camera->start();
    return 0;
}

// Runs what was posted to m_mainQueue: test-pattern frames for the views, and the ends and
// failures of a mix.
void AgoraRtcEngineKit::runMainQueue()
{
    // An item may end this object (a dropped peer, a deleted engine): the rest then goes unrun.
    m_mainQueue.runAll(this);
}

// Runs for each frame of the previewed camera, so the cheap checks come first and the costly
// conversion and scaling are done only for frames that go out.
void AgoraRtcEngineKit::sendPreviewFrame(const QVideoFrame &frame)
{
    if (!m_call->hasPeers())
        return;
    if (!m_cameraSendClock.isValid())
        m_cameraSendClock.start();
    const qint64 now = m_cameraSendClock.elapsed();
    // Lets a frame through at most every 60 ms. From a camera with a frame each 33 ms, one sent at
    // 100 is followed by one skipped at 133 and one sent at 166, so about every second frame goes
    // out.
    if (now - m_lastCameraSendMs < 60)
        return;
    m_lastCameraSendMs = now;
    const QSize size = profileSize(m_videoProfile, m_swapWidthAndHeight);
    // Scaled until it covers the whole size, then cut from the top left corner, so the excess is
    // lost at the right or the bottom. A frame of 1280x960 for 640x360 becomes 640x480 and loses
    // its lowest 120 rows.
    m_outgoing->sendCameraFrame(frame.toImage()
                                    .scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                    .copy(QRect(QPoint(0, 0), size))
                                    .convertToFormat(QImage::Format_RGB32));
}

// Hands one frame to both the preview and the capture test, whichever of them shows the pattern.
void AgoraRtcEngineKit::showTestPatternFrame(const QImage &frame)
{
    for (CameraPipeline *pipeline : {&m_preview, &m_captureTest}) {
        // The widget is checked as well as the flag: it is null once its view was deleted with it,
        // while the flag stays set until stopCamera.
        if (!pipeline->testPattern || !pipeline->widget)
            continue;
        // The cast holds because startCamera sets testPattern only together with an
        // AgoraRtcFrameView; a real camera's QVideoWidget has the flag false.
        static_cast<AgoraRtcFrameView *>(pipeline->widget.data())->setFrame(frame);
        // Reported once for each start, as stopCamera puts a fresh CameraPipeline in place. The
        // elapsed time is given as 0, since the pattern has no camera to open.
        if (pipeline == &m_preview && !pipeline->firstFrameReported) {
            pipeline->firstFrameReported = true;
            if (AgoraRtcEngineDelegate *d = delegate())
                d->rtcEngineFirstLocalVideoFrameWithSize(this, QSizeF(frame.size()), 0);
        }
    }
}

// Can be called on a pipeline that is empty or partly set up, so callers need not check first. The
// objects go through deleteLater, as one of their own signals may be what led here.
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
    // Kept before the reset, because updateLocalSources has to run after it and see the flag
    // cleared. The pattern still goes on when the other pipeline or the members need it.
    const bool wasTestPattern = pipeline.testPattern;
    pipeline = CameraPipeline{};
    if (wasTestPattern)
        updateLocalSources();
}

int AgoraRtcEngineKit::startCaptureDeviceTest(QWidget *view)
{
    if (!m_localVideoEnabled)
        return failure(AgoraRtcErrorCodeNotReady);
    // Remembered so that setDevice can start the test again in the same view when another camera
    // is chosen.
    m_captureTestView = view;
    return startCamera(m_captureTest, view, false);
}

int AgoraRtcEngineKit::stopCaptureDeviceTest()
{
    stopCamera(m_captureTest);
    return 0;
}

// Turning the video off stops both cameras but leaves m_previewRequested set, so turning it on
// again brings the preview back without another startPreview.
int AgoraRtcEngineKit::enableLocalVideo(bool enabled)
{
    const bool changed = m_localVideoEnabled != enabled;
    m_localVideoEnabled = enabled;
    // While the screen is shared the camera stays unsent even when enabled; stopScreenCapture lets
    // it out again.
    m_outgoing->setCameraSent(enabled && !m_screenTimer.isActive());
    if (changed)
        m_call->sendLocalStateToAll();
    if (!enabled) {
        stopCamera(m_preview);
        stopCamera(m_captureTest);
    } else if (m_previewRequested && !isPreviewing()) {
        startCamera(m_preview, m_localCanvas.view, true);
    }
    // Also needed without a preview: with members in the call, the test pattern runs or stops by
    // m_localVideoEnabled alone.
    updateLocalSources();
    return 0;
}

int AgoraRtcEngineKit::setChannelProfile(int profile)
{
    if (profile != AgoraRtcChannelProfileCommunication && profile != AgoraRtcChannelProfileLiveBroadcasting)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    // The profile is fixed as long as the call has a channel; it has to be set before joining.
    if (m_call->hasChannel())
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
    // Preview frames take the new size from the next one sent. The test pattern takes it when
    // updateLocalSources next runs, which is not started here.
    m_videoProfile = profile;
    m_swapWidthAndHeight = swapWidthAndHeight;
    return 0;
}

int AgoraRtcEngineKit::setupLocalVideo(const AgoraRtcVideoCanvas &canvas)
{
    // Stored first, because startCamera reads the render mode from m_localCanvas. Without a
    // running preview nothing more happens, and the view waits for startPreview.
    m_localCanvas = canvas;
    if (isPreviewing()) {
        // The preview moves into the new view.
        stopCamera(m_preview);
        // A canvas without a view ends the preview on screen but leaves the request for it
        // standing.
        if (canvas.view && m_localVideoEnabled)
            startCamera(m_preview, canvas.view, true);
    }
    return 0;
}

int AgoraRtcEngineKit::setupRemoteVideo(const AgoraRtcVideoCanvas &canvas)
{
    return m_call->setupRemoteVideo(canvas);
}

int AgoraRtcEngineKit::startPreview()
{
    // Noted before the checks: with the local video off this returns 0 without a picture, and
    // enableLocalVideo(true) starts the preview later.
    m_previewRequested = true;
    if (!m_localVideoEnabled)
        return 0;
    if (!m_localCanvas.view)
        return failure(AgoraRtcErrorCodeNotReady);
    return startCamera(m_preview, m_localCanvas.view, true);
}

int AgoraRtcEngineKit::stopPreview()
{
    // Cleared so that enableLocalVideo(true) does not bring back a preview that was stopped on
    // purpose.
    m_previewRequested = false;
    stopCamera(m_preview);
    return 0;
}

int AgoraRtcEngineKit::muteRemoteVideoStream(quint64 uid, bool mute)
{
    m_call->muteRemoteVideo(uid, mute);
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
    // The members are told only of a real change, while the outgoing media is set on every call.
    const bool changed = m_localAudioMuted != mute;
    m_localAudioMuted = mute;
    m_outgoing->setAudioMuted(mute);
    if (changed)
        m_call->sendLocalStateToAll();
    return 0;
}

int AgoraRtcEngineKit::muteRemoteAudioStream(quint64 uid, bool mute)
{
    m_call->muteRemoteAudio(uid, mute);
    return 0;
}

int AgoraRtcEngineKit::startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle)
{
    const QUrl url = localFileUrl(filePath);
    // A cycle of -1 repeats without end, and otherwise it is at least 1. The check stands before
    // stopAudioMixing, so a refused call leaves a mix that is already playing alone.
    if (url.isEmpty() || cycle == 0 || cycle < -1)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    stopAudioMixing();
    // Counts the rounds still to come after the first. A cycle of 3 gives 2: the first two ends
    // restart the file and bring it to 0, and the third end finishes. -1 stays as it is.
    m_mixRoundsLeft = cycle == -1 ? -1 : cycle - 1;
    m_mixing = Mixing::Playing;
    // Each mix has its own number, by which late callbacks are told apart. If mix 6 plays,
    // stopAudioMixing makes the count 7 and this one becomes 8, so an end still queued for 6 is
    // dropped.
    const quint64 mix = ++m_mixCount;
    AgoraRtcOutgoingMedia::Mix sound;
    sound.path = url.toLocalFile();
    sound.replace = replace;
    // Without loopback the members hear it too.
    sound.toMembers = !loopback;
    // Played here through a pipeline of the engine's own, whose speaker opens on the device
    // thread: a sound server that stops answering never holds this thread.
    sound.speaker = m_devices->playableSpeaker();
    sound.ended = [this, mix] { m_mainQueue.postTo(this, [this, mix] { mixRoundEnded(mix); }); };
    // Checked when it runs, not when it is posted: by then the mix may have been stopped, replaced
    // or finished, and a failure no longer matters.
    sound.failed = [this, mix] {
        m_mainQueue.postTo(this, [this, mix] {
            if (mix != m_mixCount || !isAudioMixing())
                return;
            mixCannotPlay();
        });
    };
    m_outgoing->startMix(sound);
    return 0;
}

void AgoraRtcEngineKit::mixCannotPlay()
{
    // Nothing more of it will come: the mixing has stopped, without an end to tell.
    logWarning(QStringLiteral("audio mixing error: the file cannot be played"));
    // Finished and not None: isAudioMixing turns false, while pauseAudioMixing and
    // resumeAudioMixing still return 0 and change nothing.
    m_mixing = Mixing::Finished;
    m_outgoing->stopMix();
}

void AgoraRtcEngineKit::mixRoundEnded(quint64 mix)
{
    // Paused is let through too, because the end may have been queued just before the pause.
    if (mix != m_mixCount || (m_mixing != Mixing::Playing && m_mixing != Mixing::Paused))
        return;
    // A file without a sound in it would end and start again at once, round after round.
    if (!m_outgoing->mixRoundHeard()) {
        mixCannotPlay();
        return;
    }
    if (m_mixRoundsLeft == 0) {
        // Set before the delegate is told, since it may start the next mix from inside that call;
        // nothing here touches the state after it returns.
        m_mixing = Mixing::Finished;
        // Its pipeline and its stream here go once the speaker has played what it still holds.
        QTimer::singleShot(kMixTailMs, this, [this, mix] {
            // A mix started during the tail has a higher number, so this timer does not cut it
            // off.
            if (mix == m_mixCount && m_mixing == Mixing::Finished)
                m_outgoing->stopMix();
        });
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineMediaEngineDidAudioMixingFinish(this);
        return;
    }
    // The endless -1 is not counted down; otherwise each end lowers the number until 0 finishes
    // the mix above.
    if (m_mixRoundsLeft > 0)
        --m_mixRoundsLeft;
    // Each round from the start, for this machine and the members alike.
    m_outgoing->restartMix();
}

bool AgoraRtcEngineKit::isAudioMixing() const
{
    // A paused mix counts as mixing, as it still holds its place in the file and can be resumed.
    return m_mixing == Mixing::Playing || m_mixing == Mixing::Paused;
}

int AgoraRtcEngineKit::pauseAudioMixing()
{
    // Fails only when there is no mix at all. One that is finished or already paused returns 0,
    // and the outgoing media is not told a second time.
    if (m_mixing == Mixing::None)
        return failure(AgoraRtcErrorCodeNotReady);
    if (m_mixing == Mixing::Playing) {
        m_mixing = Mixing::Paused;
        m_outgoing->pauseMix(true);
    }
    return 0;
}

int AgoraRtcEngineKit::resumeAudioMixing()
{
    if (m_mixing == Mixing::None)
        return failure(AgoraRtcErrorCodeNotReady);
    if (m_mixing == Mixing::Paused) {
        m_mixing = Mixing::Playing;
        m_outgoing->pauseMix(false);
    }
    return 0;
}

int AgoraRtcEngineKit::stopAudioMixing()
{
    m_mixing = Mixing::None;
    // Raised on a stop too, so that ends and failures already queued for the old mix, and its tail
    // timer, no longer match.
    ++m_mixCount;
    m_outgoing->stopMix();
    return 0;
}

int AgoraRtcEngineKit::startRecordingService(const QString &recordingKey)
{
    // The recording service is accepted and noted; the key itself is never logged.
    if (recordingKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    m_recordingService = true;
    logInfo(QStringLiteral("recording service started for channel ") + channelName());
    return 0;
}

// The key is not looked at. Stopping a service that was not started returns 0 and logs nothing.
int AgoraRtcEngineKit::stopRecordingService(const QString &)
{
    if (m_recordingService)
        logInfo(QStringLiteral("recording service stopped for channel ") + channelName());
    m_recordingService = false;
    return 0;
}

// ---- screen capture ------------------------------------------------------------------------

int AgoraRtcEngineKit::startScreenCapture(quint64 windowId)
{
    if (!QGuiApplication::primaryScreen())
        return failure(AgoraRtcErrorCodeNotReady);
    // Replaced on each call, so starting again during a capture switches to the other window.
    m_screenWindowId = windowId;
    m_screenTimer.start();
    // The shared screen takes the place of the camera, which is held back until stopScreenCapture.
    m_outgoing->setCameraSent(false);
    // The first picture is asked for at once, without waiting for the timer's first tick.
    captureScreen();
    return 0;
}

int AgoraRtcEngineKit::stopScreenCapture()
{
    m_screenTimer.stop();
    // The camera goes out again only if the local video is still enabled, as it may have been
    // turned off during the share.
    m_outgoing->setCameraSent(m_localVideoEnabled);
    return 0;
}

// The timer keeps ticking without members and grabs nothing, so one who joins later gets a picture
// from the next tick on.
void AgoraRtcEngineKit::captureScreen()
{
    // Grabbed only for members to see, off the window's thread where it can be.
    if (m_call->hasPeers() && m_localVideoEnabled)
        m_screenGrabber->grab(m_screenWindowId);
}

agora::media::IAudioFrameObserver *AgoraRtcEngineKit::audioFrameObserver() const
{
    return m_outgoing->audioFrameObserver();
}

void AgoraRtcEngineKit::setOutgoingFrameFilter(std::function<void(QImage &)> filter)
{
    m_outgoing->setOutgoingFrameFilter(std::move(filter));
}

// The handle stays the engine's property and ends with it; callers must not delete it.
agora::rtc::IRtcEngine *AgoraRtcEngineKit::getNativeHandle()
{
    return m_nativeHandle.get();
}

// ---- the parts' calls and state ------------------------------------------------------------

void AgoraRtcEngineKit::updateLocalSources()
{
    if (m_tearingDown)
        return;
    const bool inCall = m_call->hasPeers();
    const bool testCamera =
        m_devices->effective(AgoraRtcDeviceTypeVideoCapture) == QLatin1String(AgoraRtcMediaConfig::kTestCameraId);
    // Built anew from the present state on each call, with nothing carried over, so any change of
    // device, peers, preview or video can simply call this method again.
    AgoraRtcOutgoingMedia::Sources sources;
    // The test pattern runs for its preview or for the members; a real camera is opened by the
    // preview (QtMultimedia) and shared from there.
    sources.testPattern =
        testCamera && (m_preview.testPattern || m_captureTest.testPattern || (inCall && m_localVideoEnabled));
    sources.cameraSize = profileSize(m_videoProfile, m_swapWidthAndHeight);
    const QString microphone = m_devices->recordableMicrophone();
    // Without peers the microphone stays empty, so it is not opened for a call nobody else is in.
    if (!inCall)
        sources.microphone.clear();
    else if (microphone == QLatin1String(AgoraRtcMediaConfig::kTestMicrophoneId))
        sources.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.25");
    // No microphone listed: silence, never the server's default source (a speaker's monitor then).
    else if (microphone.isEmpty() || !AgoraRtcGst::hasElement("pulsesrc"))
        sources.microphone = QString::fromLatin1(AgoraRtcOutgoingMedia::kSilence);
    else {
        // The device is named beside the source's description only here; silence and the test tone
        // leave it empty, as no real device stands behind them.
        sources.microphone = rtcdetail::pulseSource(microphone);
        sources.microphoneDevice = microphone;
    }
    m_outgoing->setSources(sources);
}

QSize AgoraRtcEngineKit::profileSize(int profile, bool swapWidthAndHeight)
{
    // A profile other than 480P gives 640x360. With the sides swapped that becomes 360x640, for a
    // picture held upright.
    const QSize size = profile == AgoraRtcVideoProfile480P ? QSize(640, 480) : QSize(640, 360);
    return swapWidthAndHeight ? size.transposed() : size;
}

AgoraRtcDeviceInfoList AgoraRtcEngineKit::enumerateDevices(int type)
{
    return AgoraRtcEngineDevices::list(type);
}

// Choosing the same device again is not without effect: speakers and microphones are looked after
// even when `changed` is false, and only a camera is then left running as it is.
int AgoraRtcEngineKit::setDevice(int type, const QString &deviceId)
{
    bool changed = false;
    if (!m_devices->select(type, deviceId, &changed))
        return failure(AgoraRtcErrorCodeInvalidArgument);
    // A chosen device back in the lists, chosen again: what plays and records moves to it, and a
    // microphone that failed is tried again.
    if (type == AgoraRtcDeviceTypeAudioPlayout)
        followSoundDevices();
    if (type == AgoraRtcDeviceTypeAudioRecording && !changed) {
        // A newly chosen microphone is opened through updateLocalSources below; the same one
        // chosen again would bring no change of sources, so the retry is asked for here.
        m_outgoing->retryFailedMicrophone();
        keepSoundInPlace();
    }
    if (!changed)
        return 0;
    // A running camera test and the preview move to the new camera.
    if (type == AgoraRtcDeviceTypeVideoCapture && isCaptureDeviceTestRunning() && m_captureTestView)
        startCamera(m_captureTest, m_captureTestView, false);
    // The preview restarts apart from the capture test, as both can run at once, each with a
    // camera object of its own.
    if (type == AgoraRtcDeviceTypeVideoCapture && isPreviewing() && m_localCanvas.view)
        startCamera(m_preview, m_localCanvas.view, true);
    // The microphone follows with the sources.
    updateLocalSources();
    return 0;
}

void AgoraRtcEngineKit::followSoundDevices()
{
    if (m_tearingDown)
        return;
    // The call and the mix are moved to the speaker now playable and the sources to the
    // microphone, before keepSoundInPlace compares places; checked earlier, it would hold them to
    // the old devices.
    m_call->followSpeaker();
    m_outgoing->followMixSpeaker(m_devices->playableSpeaker());
    updateLocalSources();
    keepSoundInPlace();
}

// Reached on each poll of the devices, after a change of them, and when the selected microphone is
// chosen again.
void AgoraRtcEngineKit::keepSoundInPlace()
{
    if (m_tearingDown)
        return;
    m_call->keepSpeakersInPlace();
    m_outgoing->keepSoundInPlace();
}

QString AgoraRtcEngineKit::playableSpeaker() const
{
    return m_devices->playableSpeaker();
}

QString AgoraRtcEngineKit::selectedDeviceId(int type) const
{
    return m_devices->selected(type);
}

int AgoraRtcEngineKit::monitorDeviceChange(bool enabled)
{
    m_devices->setMonitorDeviceChange(enabled);
    return 0;
}

int AgoraRtcEngineKit::startRecordingDeviceTest(int indicationIntervalMs)
{
    return m_devices->startRecordingTest(indicationIntervalMs);
}

int AgoraRtcEngineKit::stopRecordingDeviceTest()
{
    return m_devices->stopRecordingTest();
}

bool AgoraRtcEngineKit::isRecordingDeviceTestRunning() const
{
    return m_devices->isRecordingTestRunning();
}

int AgoraRtcEngineKit::startPlaybackDeviceTest(const QString &audioFileName)
{
    return m_devices->startPlaybackTest(audioFileName);
}

int AgoraRtcEngineKit::stopPlaybackDeviceTest()
{
    return m_devices->stopPlaybackTest();
}

bool AgoraRtcEngineKit::isPlaybackDeviceTestRunning() const
{
    return m_devices->isPlaybackTestRunning();
}

int AgoraRtcEngineKit::joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &,
                                        quint64 uid, AgoraRtcJoinSuccessBlock joinSuccess)
{
    // The third, unnamed argument is ignored. m_call exists from the constructor to the
    // destructor, so this and the forwarding methods below need no null check, in a channel or
    // not.
    return m_call->join(channelKey, channelName, uid, std::move(joinSuccess));
}

int AgoraRtcEngineKit::leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock)
{
    return m_call->leave(std::move(leaveChannelBlock));
}

int AgoraRtcEngineKit::renewChannelKey(const QString &channelKey)
{
    return m_call->renewKey(channelKey);
}

bool AgoraRtcEngineKit::isInChannel() const
{
    return m_call->isInChannel();
}

QString AgoraRtcEngineKit::channelName() const
{
    return m_call->channelName();
}

quint64 AgoraRtcEngineKit::localUid() const
{
    return m_call->localUid();
}

QList<quint64> AgoraRtcEngineKit::remoteUids() const
{
    return m_call->remoteUids();
}

void AgoraRtcEngineKit::dropChannelConnectionForTesting()
{
    m_call->dropConnectionForTesting();
}

bool AgoraRtcEngineKit::isChannelRetryDue() const
{
    return m_call->isRetryDue();
}

void AgoraRtcEngineKit::setBrokerConnectTimeoutForTesting(int ms)
{
    m_call->setConnectTimeout(ms);
}

void AgoraRtcEngineKit::setBrokerKeepAliveForTesting(int seconds)
{
    m_call->setKeepAlive(seconds);
}

void AgoraRtcEngineKit::setPeersTeardownHookForTesting(std::function<void()> hook)
{
    m_call->setPeersTeardownHookForTesting(std::move(hook));
}

bool AgoraRtcEngineKit::isPeerConnected(quint64 uid) const
{
    return m_call->isPeerConnected(uid);
}

QImage AgoraRtcEngineKit::lastRemoteFrame(quint64 uid) const
{
    return m_call->lastRemoteFrame(uid);
}

int AgoraRtcEngineKit::remoteFramesDrawn(quint64 uid) const
{
    return m_call->remoteFramesDrawn(uid);
}

double AgoraRtcEngineKit::remoteAudioLevelDb(quint64 uid) const
{
    return m_call->remoteAudioLevelDb(uid);
}

double AgoraRtcEngineKit::localAudioLevelDb() const
{
    // Asked of the outgoing media, which handles the sound sent from here; the levels of the
    // members come from the call.
    return m_outgoing->localLevelDb();
}

void AgoraRtcEngineKit::setRemoteFrameObserver(std::function<void(quint64, const QImage &)> observer)
{
    m_call->setRemoteFrameObserver(std::move(observer));
}
