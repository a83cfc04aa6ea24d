// The media peer (tools/media-peer), the second member the call tests start: its command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A log folder the student cannot use ends it at once with the real cause, never with the log
// quietly elsewhere or a cause of the logger's own.
TEST(MediaPeerLogFolder, AFolderItCannotUseEndsThePeerWithTheCause)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString file = temp.filePath("a-file");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char *name;
        QString folder;
        QString cause;
    };
    const Case cases[] = {
        {"empty", QString(), "needs a folder"},
        {"a file", file, "Not a directory"},
        {"below a file", file + "/logs", "Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess peer;
        peer.setProgram(QStringLiteral(PEMVO_BINARY_DIR "/tools/media-peer/pemvo-media-peer"));
        peer.setArguments({"--broker", "mqtt://127.0.0.1:9", "--channel", "call-1", "--uid", "41002", "--key",
                           "key-student", "--log", c.folder});
        peer.start();
        ASSERT_TRUE(peer.waitForFinished(20000));
        EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(peer.exitCode(), 2);
        const QString errors = QString::fromLocal8Bit(peer.readAllStandardError());
        EXPECT_TRUE(errors.contains(c.cause)) << errors.toStdString();
        EXPECT_FALSE(errors.contains("No such file or directory")) << errors.toStdString();
        EXPECT_TRUE(peer.readAllStandardOutput().isEmpty());
    }
    // Nothing was made where the folders could not be.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"a-file"});
}
