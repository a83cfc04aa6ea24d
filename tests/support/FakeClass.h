#pragma once
// The classroom's lower layer as the classroom's tests build it: a media engine and a signalling
// kit, the gateway over them, the signalling layer and a class opened on it. With fake kits (every
// call recorded, the kit's events raised by the test) or with a real signalling kit on the test's
// broker. The class goes first and the kits last, as the classroom window tears them down.

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "support/FakeRtcEngine.h"
#include "support/FakeSignallingKit.h"
#include "support/OpenClass.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <utility>

namespace testsupport {

// An application id of the right form; the test kits and broker take any.
inline const QString kTestAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

// The gateway, the signalling layer and an open class over kits that outlive them.
struct ClassLayer
{
    LearnGlobalInfo info;
    std::unique_ptr<LearnVendorKit> gateway;
    std::unique_ptr<LearnIMUtil> im;
    std::unique_ptr<ClassroomSession> session;

    ClassLayer(AgoraRtcEngineApi *engine, AgoraAPI *kit)
        : gateway(std::make_unique<LearnVendorKit>(engine, kit))
        , im(std::make_unique<LearnIMUtil>(gateway.get(), &info))
        , session(openClass(*im))
    {
    }
};

template <class Engine, class Kit> struct FakeKits
{
    Engine engine;
    Kit kit;
};

// A gateway over fake kits without a class: what the device test's facade works through.
struct FakeGateway : FakeKits<FakeRtcEngine, FakeSignallingKit>
{
    std::unique_ptr<LearnVendorKit> gateway = std::make_unique<LearnVendorKit>(&engine, &kit);
};

// The class over fake kits, or over kits derived from them that record more.
template <class Engine = FakeRtcEngine, class Kit = FakeSignallingKit>
struct FakeClass : FakeKits<Engine, Kit>, ClassLayer
{
    using FakeKits<Engine, Kit>::engine;
    using FakeKits<Engine, Kit>::kit;
    LearnUser &user = session->user();

    FakeClass() : ClassLayer(&this->engine, &this->kit) {}

    // Runs what the kit's thread handed to the main thread.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Signed in and in the class channel "c1", so channel messages go to it; the calls so far dropped.
    void joinClass()
    {
        im->login();
        kit.raiseSignedInAndJoined(QStringLiteral("c1"));
        drain();
        kit.takeCalls();
    }
};

struct BrokerKits
{
    FakeRtcEngine engine;
    std::unique_ptr<AgoraAPI> api;

    BrokerKits(const QString &brokerUrl, std::unique_ptr<AgoraAPI> kit) : api(std::move(kit))
    {
        api->setBrokerUrl(brokerUrl);
    }
};

// A member's class over a real signalling kit on the given broker (and a fake engine); it logs in
// when the test says so.
struct BrokerClass : BrokerKits, ClassLayer
{
    explicit BrokerClass(const QString &brokerUrl,
                         std::unique_ptr<AgoraAPI> kit = std::make_unique<AgoraAPI>(kTestAppId))
        : BrokerKits(brokerUrl, std::move(kit))
        , ClassLayer(&engine, api.get())
    {
    }
    LearnUser &user() { return session->user(); }
};

} // namespace testsupport
