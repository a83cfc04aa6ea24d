/*
 * Builds device records for the fake engine and the preferences, and puts a fresh setup around
 * each test. SetUp sets the gateway behind LearnTestUtil, whose state outlives a test, and
 * TearDown takes it away again. A derived fixture that overrides SetUp has to call this one first,
 * as it empties the preferences.
 */
#pragma once
// A recording media engine behind the process's device-test facade, the device test's factories
// registered, the preferences empty, and a capture of the log lines.

#include "general/utils/LearnDevice.h"
#include "general/utils/Preferences.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/LogDispatcher.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>

inline AgoraRtcDeviceInfo deviceInfo(int type, const QString &id, const QString &name)
{
    AgoraRtcDeviceInfo d;
    d.type = type;
    d.deviceId = id;
    d.deviceName = name;
    return d;
}

inline LearnDevice learnDevice(DeviceType kind, const QString &id, const QString &name)
{
    LearnDevice d;
    d.deviceType = kind;
    d.deviceId = id;
    d.deviceName = name;
    return d;
}

class DeviceTestFixture : public ::testing::Test, protected testsupport::FakeGateway
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removeAllForTesting();
        DeviceTestModule::registerStoryboards();
        LearnTestUtil::setGateway(gateway.get());
        LearnTestUtil::setIsTesting(false);
    }
    void TearDown() override
    {
        // Pages waiting for deletion go first, while the gateway is still set: their end can still
        // call the engine.
        flushDeletes();
        LearnTestUtil::stopTest();
        LearnTestUtil::setGateway(nullptr);
        UserDefaults::standard().removeAllForTesting();
    }
    static void flushDeletes()
    {
        // processEvents alone can leave deferred deletions pending when no event loop runs, so
        // they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};
