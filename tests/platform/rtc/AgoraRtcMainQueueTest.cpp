// The main thread's queue of work from GStreamer's threads: an item that ends the queue's owner
// (a failure drops its peer connection) leaves what was queued after it unrun.
#include "platform/rtc/AgoraRtcHandOver.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

namespace {

struct Owner : QObject
{
    AgoraRtcMainQueue queue;
};

TEST(AgoraRtcMainQueue, WhatWasQueuedAfterAnItemThatEndsTheOwnerDoesNotRun)
{
    struct Case
    {
        const char *name;
        bool ownerEnds;
        QStringList ran;
    };
    const Case cases[] = {
        {"the owner stays: every item runs, in order", false, {"first", "ends", "frame"}},
        {"the owner ends: nothing after that item", true, {"first", "ends"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto *owner = new Owner;
        std::unique_ptr<Owner> keep(k.ownerEnds ? nullptr : owner);
        QStringList ran;
        EXPECT_TRUE(owner->queue.post([&] { ran << "first"; }));
        EXPECT_FALSE(owner->queue.post([&, owner] {
            ran << "ends";
            if (k.ownerEnds)
                delete owner;
        }));
        // As a frame's hand-over would: it reaches into its owner.
        EXPECT_FALSE(owner->queue.post([&, owner] { ran << (owner->objectName().isNull() ? "frame" : "?"); }));
        // As the owners' wake-up runs it.
        owner->queue.runAll(owner);
        EXPECT_EQ(ran, k.ran);
    }
}

} // namespace
