#pragma once
// The device-test facade: device lists as LearnDevice records, device selection, the media
// engine's recording, playout and capture tests, re-selection of the remembered devices, and the
// one camera preview view of the process. The device test and the classroom use it; everything
// runs on the main thread.

#include "general/utils/LearnDevice.h"
#include "modules/learn/vendor/LearnTestDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "platform/rtc/AgoraRtcDeviceInfo.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class LearnVendorKit;
class QWidget;

class LearnTestUtil
{
public:
    // Interval of the microphone level reports, in milliseconds.
    static constexpr int kVolumeIndicationIntervalMs = 200;

    static LearnTestUtil *instance();

    static bool isTesting();
    static void setIsTesting(bool testing);

    // The first call after start or after stopTest starts the recording and capture tests with
    // `delegate` as the gateway's test delegate; while testing, a call only swaps the delegate.
    static void startTestWithDelegate(LearnTestDelegate *delegate);
    // Stops every device test. A stop that ends tests started here gives the test delegate back to
    // the receiver that held it before they started (the classroom, when the settings open during
    // a class); a stop while nothing runs here clears it.
    static void stopTest();
    // Selects, per kind, the listed device named like the remembered one, else the first listed.
    static void setDefaultConfiguration();

    static void startMicrophoneTest();
    static void stopMicrophoneTest();
    // Plays the test sound on the selected speaker; nothing when the sound is missing.
    static void startSpeakerTest();
    static void stopSpeakerTest();
    static void startCameraTest();
    static void stopCameraTest();

    static QList<LearnDevice> microphoneDeviceList();
    static QList<LearnDevice> speakerDeviceList();
    static QList<LearnDevice> cameraDeviceList();
    static void setDeviceWithDevice(const LearnDevice &device);
    // One record per listed device, in order; an entry without an id cannot be selected and is left out.
    static QList<LearnDevice> devicesFormatWithDevices(const AgoraRtcDeviceInfoList &devices);
    // The one camera preview view. A page that places it in its layout takes it out again when it
    // goes (setParent(nullptr)), so that the view outlives every page.
    static QWidget *cameraView();

    // Engine device type of a kind: 0 recording, 1 playout, 3 capture.
    static int engineDeviceType(DeviceType type);
    static DeviceType deviceTypeFromEngineType(int type);
    // The listed device named `name` (exact text), if any.
    static std::optional<LearnDevice> listedDeviceNamed(const QList<LearnDevice> &list, const QString &name);

    // A sound of the application's resources as a real file that the engine can open (the engine
    // takes a file path); empty when the application has no such sound.
    static QString soundFilePath(const QString &name, const QString &type);
    // Where sounds are looked up; ":/sounds/" unless tests point elsewhere.
    static QString soundResourceFolder;

    // The gateway used: the one set, else the provider's, asked the first time a gateway is
    // needed (so that nothing builds the kits before a device test or a class wants them); none
    // without either, and every call then does nothing.
    static LearnVendorKit *gateway();
    static void setGateway(LearnVendorKit *gateway);
    // Set by whoever loads the workspace.
    static void setGatewayProvider(std::function<LearnVendorKit *()> provider);

    QWidget *cameraPreviewView();

    // Released with the process's teardown, before the media engine: stops every device test.
    ~LearnTestUtil();

private:
    LearnTestUtil() = default;

    bool m_isTesting = false;
    QPointer<QWidget> m_cameraPreviewView;
    // The test delegate that was set when the tests started here.
    LearnWeakDelegate<LearnTestDelegate> m_previousDelegate;
};
