// A media pipeline reaches NULL before its last reference goes, whatever failed in it. An element
// that cannot open (a speaker without a sound server) fails the pipeline's way down, as it passes
// READY again; the rest then goes down one by one instead of being freed running, which GStreamer
// reports as a critical ("Trying to dispose element ..."), a failure of the test program.
#include "platform/rtc/AgoraRtcGst.h"

#include "support/LibraryMessages.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QList>

namespace {

// A speaker that can never open: its server's socket does not exist.
const QString kDeadSpeaker = QStringLiteral("pulsesink name=speaker server=unix:/nonexistent/pemvo-test-speaker");

// Every element of `bin`, looked into, with a reference of the caller's.
QList<GstElement *> elementsOf(GstBin *bin)
{
    QList<GstElement *> out;
    GstIterator *it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        out.append(GST_ELEMENT(g_value_dup_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return out;
}

TEST(AgoraRtcGstRelease, EveryElementStopsBeforeThePipelineGoes)
{
    ASSERT_TRUE(AgoraRtcGst::ensureInitialized());
    ASSERT_TRUE(AgoraRtcGst::hasElement("pulsesink"));
    struct Case
    {
        const char *name;
        QString pipeline;
        QString joinsRunning; // a bin added to the running pipeline, as a peer adds a receiver
        bool stopsWhole;
    };
    const QString running = QStringLiteral("audiotestsrc is-live=true ! queue ! fakesink sync=true "
                                           "videotestsrc is-live=true ! queue ! fakesink sync=true");
    const Case cases[] = {
        {"nothing failed", running, {}, true},
        {"a receiver whose speaker cannot open joins it running", running,
         QStringLiteral("queue ! volume ! %1").arg(kDeadSpeaker), false},
        // As a microphone that cannot open: the start fails, and nothing runs.
        {"a branch cannot open at the start",
         QStringLiteral("audiotestsrc is-live=true ! tee name=t ! queue ! fakesink sync=true t. ! queue ! %1")
             .arg(kDeadSpeaker),
         {},
         true},
    };
    // The dead speaker says so as it joins the running pipeline and again as the release brings it
    // down, and once as the branch that cannot open at the start.
    const testsupport::ExpectedPipelineMessage deadSpeaker(
        QStringLiteral("test error from speaker: Failed to connect: Connection refused"),
        QStringLiteral("the dead speaker's server does not exist"), 3);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        LogCapture log;
        GstElement *pipeline = AgoraRtcGst::parse(k.pipeline);
        ASSERT_NE(pipeline, nullptr);
        AgoraRtcGst::watchBus(pipeline, QStringLiteral("test"));
        const bool started = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
        if (started) {
            // Its streaming threads run.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                GstState state = GST_STATE_NULL;
                gst_element_get_state(pipeline, &state, nullptr, 0);
                return state == GST_STATE_PLAYING;
            }));
        }
        if (!k.joinsRunning.isEmpty()) {
            GstElement *bin = AgoraRtcGst::parseBin(k.joinsRunning, QStringLiteral("test receiver"));
            ASSERT_NE(bin, nullptr);
            gst_bin_add(GST_BIN(pipeline), bin);
            EXPECT_FALSE(gst_element_sync_state_with_parent(bin));
        }
        const QList<GstElement *> elements = elementsOf(GST_BIN(pipeline));
        GstElement *kept = GST_ELEMENT(gst_object_ref(pipeline));

        EXPECT_TRUE(AgoraRtcGst::release(pipeline, QStringLiteral("test")));
        EXPECT_EQ(pipeline, nullptr);
        EXPECT_EQ(GST_STATE(kept), GST_STATE_NULL);
        for (GstElement *element : elements) {
            EXPECT_EQ(GST_STATE(element), GST_STATE_NULL) << GST_OBJECT_NAME(element);
            gst_object_unref(element);
        }
        gst_object_unref(kept);
        const QString text = log.text();
        if (k.stopsWhole)
            EXPECT_FALSE(text.contains("cannot stop whole")) << text.toStdString();
        else
            EXPECT_TRUE(text.contains("media pipeline test cannot stop whole (test-receiver failed)"))
                << text.toStdString();
    }
}

} // namespace
