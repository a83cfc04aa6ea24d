/*
 * Runs the microphone, speaker and camera tests through a gateway that is set directly or obtained
 * from a provider on first need. Starting a test borrows the gateway's event delegate and stopping
 * returns it, so each first start must be matched by a stop. Device lists from the engine are
 * converted into the application's records, from which the default devices are chosen by
 * remembered name. Sounds bundled as Qt resources are copied to real files before playback.
 * Without a gateway, device calls do nothing and lists are empty.
 */
#include "modules/learn/util/LearnTestUtil.h"

#include "general/utils/Preferences.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace {

// A QPointer, so it turns null when the gateway is destroyed; the next gateway() call then asks
// the provider again.
QPointer<LearnVendorKit> g_gateway;
std::function<LearnVendorKit *()> g_gatewayProvider;

// The same conversion serves the three device kinds; no gateway gives an empty list, which
// selectDefault() accepts.
QList<LearnDevice> listOf(int engineType)
{
    LearnVendorKit *kit = LearnTestUtil::gateway();
    if (!kit)
        return {};
    return LearnTestUtil::devicesFormatWithDevices(kit->loadDeviceOf(engineType));
}

// Selects the listed device named like the remembered one (by the listed id, which is current
// even after a re-plug), else the first listed device; an empty list selects nothing.
void selectDefault(const QList<LearnDevice> &list, const std::optional<LearnDevice> &remembered)
{
    if (remembered) {
        // Matching is by name because an id may have changed since the device was remembered.
        if (const auto listed = LearnTestUtil::listedDeviceNamed(list, remembered->deviceName)) {
            LearnTestUtil::setDeviceWithDevice(*listed);
            return;
        }
    }
    if (!list.isEmpty())
        LearnTestUtil::setDeviceWithDevice(list.first());
}

} // namespace

QString LearnTestUtil::soundResourceFolder = QStringLiteral(":/sounds/");

LearnTestUtil *LearnTestUtil::instance()
{
    static ProcessSingleton<LearnTestUtil> holder(ProcessTeardown::DeviceTestFacade);
    return holder.get([] { return new LearnTestUtil; });
}

LearnTestUtil::~LearnTestUtil()
{
    // The device tests end while the engine is still there; without a gateway none ever ran.
    if (g_gateway)
        stopTest();
    // A preview placed in a layout has a parent widget that deletes it; only one without a parent
    // is left to delete here.
    if (m_cameraPreviewView && !m_cameraPreviewView->parent())
        delete m_cameraPreviewView.data();
}

LearnVendorKit *LearnTestUtil::gateway()
{
    // The provider runs only while no live gateway is cached, and its answer, if not null, is kept
    // for later calls.
    if (!g_gateway && g_gatewayProvider)
        g_gateway = g_gatewayProvider();
    return g_gateway.data();
}

void LearnTestUtil::setGateway(LearnVendorKit *gateway)
{
    g_gateway = gateway;
}

void LearnTestUtil::setGatewayProvider(std::function<LearnVendorKit *()> provider)
{
    g_gatewayProvider = std::move(provider);
}

bool LearnTestUtil::isTesting()
{
    return instance()->m_isTesting;
}

void LearnTestUtil::setIsTesting(bool testing)
{
    instance()->m_isTesting = testing;
}

QWidget *LearnTestUtil::cameraPreviewView()
{
    // Kept alive by the facade; should a page's layout have deleted it anyway, a new one stands in.
    if (!m_cameraPreviewView) {
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("cameraPreviewView"));
        // Closing the view must not destroy it, since the same widget is reused for later tests.
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        m_cameraPreviewView = view;
    }
    return m_cameraPreviewView;
}

QWidget *LearnTestUtil::cameraView()
{
    return instance()->cameraPreviewView();
}

void LearnTestUtil::startTestWithDelegate(LearnTestDelegate *delegate)
{
    LearnTestUtil *util = instance();
    LearnVendorKit *kit = gateway();
    // Leaving before the testing flag is set lets a later start, once a gateway exists, run in
    // full.
    if (!kit)
        return;
    // A second start only redirects the events. Saving the delegate again here would overwrite the
    // original receiver with the first test's, and stopTest() would then hand the events to the
    // wrong one.
    if (util->m_isTesting) {
        kit->testDelegate = delegate;
        return;
    }
    util->m_isTesting = true;
    QWidget *preview = util->cameraPreviewView();
    preview->setAutoFillBackground(true);
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Window, Qt::black);
    preview->setPalette(palette);
    // Must be read before the next line replaces it, or the earlier receiver would be lost.
    util->m_previousDelegate = kit->testDelegate.get();
    kit->testDelegate = delegate;
    kit->monitorDeviceChange(true);
    startMicrophoneTest();
    startCameraTest();
}

void LearnTestUtil::stopTest()
{
    LearnTestUtil *util = instance();
    // Remembered before the flag is reset, as it decides below who gets the events. The flag is
    // reset even without a gateway, so the state does not stay on testing.
    const bool wasTesting = util->m_isTesting;
    util->m_isTesting = false;
    LearnVendorKit *kit = gateway();
    if (!kit)
        return;
    // Tests started here end by handing the events back to whoever received them before.
    if (wasTesting)
        kit->testDelegate = util->m_previousDelegate.get();
    else
        kit->testDelegate.clear();
    // Dropped after the hand-back, so that a second stop cannot restore an outdated receiver.
    util->m_previousDelegate.clear();
    kit->monitorDeviceChange(false);
    stopMicrophoneTest();
    // The speaker test is not begun by startTestWithDelegate(), but may have been started
    // separately, so it is ended here too.
    stopSpeakerTest();
    stopCameraTest();
}

// Each kind is chosen on its own: a remembered camera that is unplugged falls back to the first
// listed camera without affecting the microphone or speaker.
void LearnTestUtil::setDefaultConfiguration()
{
    selectDefault(microphoneDeviceList(), Preferences::testingMicrophoneDevice());
    selectDefault(speakerDeviceList(), Preferences::testingPlayerDevice());
    selectDefault(cameraDeviceList(), Preferences::testingCameraDevice());
}

void LearnTestUtil::startMicrophoneTest()
{
    if (LearnVendorKit *kit = gateway())
        kit->startRecordingDeviceTest(kVolumeIndicationIntervalMs);
}

void LearnTestUtil::stopMicrophoneTest()
{
    if (LearnVendorKit *kit = gateway())
        kit->stopRecordingDeviceTest();
}

void LearnTestUtil::startSpeakerTest()
{
    LearnVendorKit *kit = gateway();
    const QString path = soundFilePath(QStringLiteral("platform_audio_test_voice_en"), QStringLiteral("mp3"));
    // An empty path means the sound could not be found or written to disk, and no test is started.
    if (kit && !path.isEmpty())
        kit->startPlaybackDeviceTest(path);
}

void LearnTestUtil::stopSpeakerTest()
{
    if (LearnVendorKit *kit = gateway())
        kit->stopPlaybackDeviceTest();
}

void LearnTestUtil::startCameraTest()
{
    if (LearnVendorKit *kit = gateway()) {
        kit->setLocalVideoEnabled(true);
        kit->startCaptureDeviceTest(cameraView());
    }
}

void LearnTestUtil::stopCameraTest()
{
    if (LearnVendorKit *kit = gateway())
        kit->stopCaptureDeviceTest();
}

QList<LearnDevice> LearnTestUtil::microphoneDeviceList()
{
    return listOf(AgoraRtcDeviceTypeAudioRecording);
}

QList<LearnDevice> LearnTestUtil::speakerDeviceList()
{
    return listOf(AgoraRtcDeviceTypeAudioPlayout);
}

QList<LearnDevice> LearnTestUtil::cameraDeviceList()
{
    return listOf(AgoraRtcDeviceTypeVideoCapture);
}

void LearnTestUtil::setDeviceWithDevice(const LearnDevice &device)
{
    // The record carries the application's device type, so it is translated back to the engine's
    // number before the call.
    if (LearnVendorKit *kit = gateway())
        kit->setDevice(engineDeviceType(device.deviceType), device.deviceId);
}

int LearnTestUtil::engineDeviceType(DeviceType type)
{
    switch (type) {
    case DeviceType::Speaker:
        return AgoraRtcDeviceTypeAudioPlayout;
    case DeviceType::Camera:
        return AgoraRtcDeviceTypeVideoCapture;
    case DeviceType::Microphone:
        break;
    }
    // Placed after the switch so that a value outside the enum also gets a defined result, the
    // recording type.
    return AgoraRtcDeviceTypeAudioRecording;
}

DeviceType LearnTestUtil::deviceTypeFromEngineType(int type)
{
    switch (type) {
    case AgoraRtcDeviceTypeAudioPlayout:
        return DeviceType::Speaker;
    case AgoraRtcDeviceTypeVideoCapture:
        return DeviceType::Camera;
    // Any other engine number counts as a microphone. The three known kinds convert to the
    // engine's type and back unchanged.
    default:
        return DeviceType::Microphone;
    }
}

QList<LearnDevice> LearnTestUtil::devicesFormatWithDevices(const AgoraRtcDeviceInfoList &devices)
{
    QList<LearnDevice> records;
    records.reserve(devices.size());
    for (const AgoraRtcDeviceInfo &info : devices) {
        // A device without an id could not be selected later through setDevice(), which takes the
        // id.
        if (info.deviceId.isEmpty())
            continue;
        LearnDevice device;
        device.deviceType = deviceTypeFromEngineType(info.type);
        device.deviceId = info.deviceId;
        device.deviceName = info.deviceName;
        records.append(device);
    }
    return records;
}

std::optional<LearnDevice> LearnTestUtil::listedDeviceNamed(const QList<LearnDevice> &list, const QString &name)
{
    for (const LearnDevice &device : list) {
        // The comparison is exact and case-sensitive; of two devices with the same name, the first
        // listed wins.
        if (device.deviceName == name)
            return device;
    }
    return std::nullopt;
}

// Returns a path on disk for a sound, or an empty string on failure. A folder outside the
// resources is used directly; a resource path, which starts with a colon, exists only inside the
// program and is first copied to the cache.
QString LearnTestUtil::soundFilePath(const QString &name, const QString &type)
{
    const QString fileName = name + QLatin1Char('.') + type;
    const QString source = soundResourceFolder + fileName;
    if (!source.startsWith(QLatin1Char(':')))
        return QFileInfo(source).isFile() ? QFileInfo(source).absoluteFilePath() : QString();
    QFile resource(source);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = resource.readAll();
    // Written once per content into the cache folder, under a name that changes with the content,
    // so a sound of another build never stands in for this one.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().left(12));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    folder += QStringLiteral("/sounds/") + digest;
    const QString path = folder + QLatin1Char('/') + fileName;
    // An existing copy is reused when its length matches; a file of another length is written
    // again.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == data.size())
        return path;
    if (!QDir().mkpath(folder)) {
        logError(QStringLiteral("cannot create the sound folder ") + folder);
        return {};
    }
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or short
    // write leaves no partial sound under the final name. The checks run in order, and the first
    // failure skips the rest.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        logError(QStringLiteral("cannot write the sound file ") + path);
        return {};
    }
    return path;
}
