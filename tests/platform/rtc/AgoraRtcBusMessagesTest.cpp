// What our pipelines post on their buses reaches the tests' count as GLib's messages do: an
// unexpected warning or error fails the test program, one a test causes on purpose is declared.
#include "platform/rtc/AgoraRtcGst.h"

#include "support/LibraryMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

namespace {

TEST(AgoraRtcBusMessages, AnErrorOnAPipelinesBusReachesTheCount)
{
    ASSERT_TRUE(AgoraRtcGst::ensureInitialized());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson-sound.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    const qsizetype unexpected = testsupport::pipelineMessages().size();
    // A courseware sound that is no sound at all: its decoder cannot tell what it is.
    testsupport::ExpectedPipelineMessage expected(QStringLiteral("broken sound error from .*: .*"),
                                                  QStringLiteral("the file holds no sound"), 2);
    GstElement *pipeline = AgoraRtcGst::parse(QStringLiteral("filesrc name=file ! decodebin ! fakesink"));
    ASSERT_TRUE(pipeline);
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(source, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(source);
    std::atomic<bool> failed{false};
    AgoraRtcGst::watchBus(pipeline, QStringLiteral("broken sound"), [&failed] { failed = true; });
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    EXPECT_TRUE(testsupport::waitUntil([&] { return failed.load(); }));
    EXPECT_TRUE(AgoraRtcGst::release(pipeline, QStringLiteral("broken sound")));

    EXPECT_GE(expected.seen(), 1);
    EXPECT_EQ(testsupport::pipelineMessages().size(), unexpected)
        << testsupport::pipelineMessages().join('\n').toStdString();
}

} // namespace
