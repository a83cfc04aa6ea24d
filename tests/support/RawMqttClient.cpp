/*
 * Opens an MQTT connection with an account's credentials and blocks until the broker's answer is
 * 0, handing the outcome back as a gtest assertion result.
 */
#include "support/RawMqttClient.h"

#include "support/TestSupport.h"

#include <atomic>
#include <memory>

namespace testsupport {

::testing::AssertionResult connectRaw(MqttConnection &c, const MosquittoBroker &broker, const QString &clientId,
                                      const QString &account, const QString &token)
{
    // Set on the connection's thread, and by any later reconnection too: shared, not on this stack.
    auto connack = std::make_shared<std::atomic<int>>(-1);
    // Installed before open(), so an answer that comes at once is not missed.
    c.onConnected = [connack](int rc) { *connack = rc; };
    MqttConnection::Options o;
    o.host = broker.host();
    o.port = broker.port();
    o.clientId = clientId;
    o.username = account;
    o.password = token;
    QString error;
    if (!c.open(o, &error))
        return ::testing::AssertionFailure() << error.toStdString();
    // A refusal does not end the wait; its code shows in the message afterwards, where -1 means no
    // answer came.
    if (!waitUntil([&] { return *connack == 0; }, 15000))
        return ::testing::AssertionFailure() << "the broker answered " << connack->load();
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
