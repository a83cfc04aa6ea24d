#pragma once
// A bare MQTT connection to a test broker as one of its accounts, for a test's third party: an
// observer, an older connection of a member, a hostile member.

#include "platform/signalling/MqttConnection.h"
#include "support/MosquittoBroker.h"

#include <gtest/gtest.h>

#include <QString>

namespace testsupport {

// Opens `c` as `account` with `token` under `clientId` and waits until the broker has accepted it.
// Installs c.onConnected.
::testing::AssertionResult connectRaw(MqttConnection &c, const MosquittoBroker &broker, const QString &clientId,
                                      const QString &account, const QString &token);

} // namespace testsupport
