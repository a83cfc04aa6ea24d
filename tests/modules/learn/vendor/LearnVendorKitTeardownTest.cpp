// Tearing the gateway down while the signalling kit's thread keeps raising events: a callback
// already running must neither touch the destroyed gateway nor deliver anything afterwards. The
// test script also runs this under AddressSanitizer, which turns a stray access into a failure.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "support/FakeRtcEngine.h"
#include "support/FakeSignallingKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class CountingIM : public QObject, public LearnRawIMDelegate
{
public:
    int received = 0;

    void onLoginSuccess() override { ++received; }
    void onLoginFailed(uint64_t) override { ++received; }
    void onLoginout(uint64_t) override { ++received; }
    void onKickout() override { ++received; }
    void onChannelJoined() override { ++received; }
    void onChannelJoinFailed(uint64_t) override { ++received; }
    void onChannelLeaved() override { ++received; }
    void onChannelUserJoined(const QString &) override { ++received; }
    void onChannelUserLeaved(const QString &) override { ++received; }
    void onMessageSendError(uint64_t, int64_t) override { ++received; }
    void onMessageSendSuccess(int64_t) override { ++received; }
    void onMessageChannelReceive(const QString &, const QVariant &) override { ++received; }
    void onMessageInstantReceive(const QString &, const QVariant &) override { ++received; }
    void onChannelUserList(const QStringList &) override { ++received; }
    void onChannelUserJoinedError() override { ++received; }
    void onChannelUserLeavedError() override { ++received; }
    void onMessageChannelReceiveError() override { ++received; }
    void onMessageInstantReceiveError() override { ++received; }
};

// One of each kind of event the gateway forwards, as the kit's network thread raises them.
void raiseEachKind(AgoraAPI &kit, int i)
{
    const QString text = QString::number(i);
    kit.onLoginSuccess(1, 0);
    kit.onChannelJoined(QStringLiteral("c1"));
    kit.onChannelUserJoined(QStringLiteral("20001"), 0);
    kit.onMessageChannelReceive(QStringLiteral("c1"), QStringLiteral("20001"), 0, text);
    kit.onMessageInstantReceive(QStringLiteral("20001"), 0, text);
    kit.onMessageSendSuccess(text);
    kit.onMessageSendError(text, AgoraAPI::kSendRefused);
    kit.onChannelUserList({QStringLiteral("20001")}, {0});
    kit.onChannelUserLeaved(QStringLiteral("20001"), 0);
    kit.onChannelLeaved(QStringLiteral("c1"), AgoraAPI::kChannelLeftByUser);
    kit.onLogout(AgoraAPI::kLogoutConnectionLost);
}

} // namespace

TEST(LearnVendorKitTeardown, DestroyingTheGatewayWhileTheKitThreadRaisesEventsIsSafe)
{
    FakeRtcEngine engine;
    FakeSignallingKit kit;
    CountingIM receiver;
    constexpr int kRounds = 150;
    int deliveredAfterTeardown = 0;

    for (int round = 0; round < kRounds; ++round) {
        auto gateway = std::make_unique<LearnVendorKit>(&engine, &kit);
        gateway->agoraLogin(QStringLiteral("10001"), QStringLiteral("token"), &receiver);

        std::atomic<bool> stop{false};
        std::atomic<int> raised{0};
        std::thread network([&] {
            for (int i = 0; !stop.load(); ++i) {
                raiseEachKind(kit, i);
                raised.fetch_add(1);
            }
        });
        // Let some events through to the main thread, then tear down with more in flight.
        while (raised.load() < 3)
            QCoreApplication::processEvents();
        gateway.reset();
        const int receivedAtTeardown = receiver.received;
        // The kit keeps raising for a while with nobody listening.
        const int raisedAtTeardown = raised.load();
        while (raised.load() < raisedAtTeardown + 3)
            std::this_thread::yield();
        stop = true;
        network.join();
        QCoreApplication::processEvents();
        deliveredAfterTeardown += receiver.received - receivedAtTeardown;
    }
    EXPECT_GT(receiver.received, 0);
    EXPECT_EQ(deliveredAfterTeardown, 0);
}
