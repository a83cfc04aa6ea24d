// The log upload against the sample service: archive names and contents, the form, what is
// deleted after success and what stays after a failure, and one upload at a time.

#include "HttpTestFixture.h"

#include "general/http/LogUploader.h"
#include "general/utils/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <quazip.h>
#include <quazipfile.h>

namespace {

// A failed ASSERT leaves only this helper, and the calling test goes on. The file is closed when
// the function returns, so the data can be read by then.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

// The names and contents inside a zip archive.
QMap<QString, QByteArray> unzip(const QByteArray &archive)
{
    // Each early return gives an empty map, which a caller notices because the expected entry name
    // is missing.
    QMap<QString, QByteArray> files;
    QTemporaryFile temporary;
    if (!temporary.open())
        return files;
    temporary.write(archive);
    // QuaZip opens the archive by file name, not through this handle, so buffered bytes must reach
    // the file first.
    temporary.flush();
    QuaZip zip(temporary.fileName());
    if (!zip.open(QuaZip::mdUnzip))
        return files;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile entry(&zip);
        if (entry.open(QIODevice::ReadOnly))
            files.insert(zip.getCurrentFileName(), entry.readAll());
    }
    return files;
}

class LogUploaderTest : public HttpTest
{
protected:
    void SetUp() override
    {
        // Must run first, because the base SetUp resets the session and would drop the log hooks
        // installed below.
        HttpTest::SetUp();
        ASSERT_TRUE(logs.isValid());
        writeFile(logs.filePath("a.log"), "line of a\n");
        writeFile(logs.filePath("b.log"), "line of b\n");
        writeFile(logs.filePath("live.log"), "being written\n");
        HttpSession &session = HttpSession::shared();
        session.logsDirectory = [this] { return logs.path(); };
        // The live log comes first on purpose: the upload test expects the archives in the order
        // given here, not in alphabetical order.
        session.sortedLogFilePaths = [this] {
            return QStringList{logs.filePath("live.log"), logs.filePath("a.log"), logs.filePath("b.log")};
        };
        session.currentLogFilePath = [this] { return logs.filePath("live.log"); };
        // The stored time outlives a single test. Clearing it lets the failure test prove that
        // nothing was written.
        UserDefaults::standard().setValue(QLatin1String(LogUploader::uploadTimeKey), QVariant());
    }

    // Returns the flag carried by uploadFinished. It also returns false when no upload started or
    // none finished within ten seconds, so false alone does not prove that the service refused the
    // upload.
    bool runUpload()
    {
        // Attached before upload() so that a signal sent early is not missed.
        QSignalSpy finished(&LogUploader::shared(), &LogUploader::uploadFinished);
        LogUploader::shared().upload();
        if (!LogUploader::shared().isUploading())
            return false;
        if (!testsupport::waitUntil([&] { return finished.size() > 0; }, 10000))
            return false;
        return finished.first().first().toBool();
    }

    QTemporaryDir logs;
};

} // namespace

TEST_F(LogUploaderTest, UploadsOneArchivePerLogAndDeletesOnlyWhatItSent)
{
    answer(QStringLiteral("/Public/pcLogUpload"), R"({"errorCode":200,"errorMsg":"ok"})");
    // Taken in seconds, the unit of the time field in the form.
    const double before = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_TRUE(runUpload());

    const auto request = recorded(QStringLiteral("/Public/pcLogUpload"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, QStringLiteral("POST"));
    EXPECT_EQ(request->path, apiPath("/Public/pcLogUpload"));
    EXPECT_FALSE(request->headers.contains("device-id"));
    // Three archives, one for each log, followed by source, user_id and time.
    ASSERT_EQ(request->parts.size(), 6);
    // Each name joins the log's base name, the teacher id and the app version from the fixture:
    // live.log, 80231 and 1.2.0 give live_80231_v1.2.0.zip.
    const QStringList archives{"live_80231_v1.2.0.zip", "a_80231_v1.2.0.zip", "b_80231_v1.2.0.zip"};
    const QList<QByteArray> contents{"being written\n", "line of a\n", "line of b\n"};
    const QStringList logNames{"live.log", "a.log", "b.log"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordedPart &part = request->parts[i];
        EXPECT_EQ(part.name, QStringLiteral("appLog"));
        EXPECT_EQ(part.fileName, archives[i]);
        EXPECT_EQ(part.contentType, QStringLiteral("application/zip"));
        // Unpacking the received bytes shows that each archive holds exactly one entry, named
        // after its log, with the text written in SetUp.
        const QMap<QString, QByteArray> inside = unzip(part.data);
        EXPECT_EQ(inside.keys(), QStringList{logNames[i]});
        EXPECT_EQ(inside.value(logNames[i]), contents[i]);
    }
    EXPECT_EQ(request->parts[3].name, QStringLiteral("source"));
    EXPECT_EQ(request->parts[3].data, QByteArray("10"));
    EXPECT_EQ(request->parts[4].name, QStringLiteral("user_id"));
    EXPECT_EQ(request->parts[4].data, QByteArray("80231"));
    EXPECT_EQ(request->parts[5].name, QStringLiteral("time"));
    const double sentTime = request->parts[5].data.toDouble();
    // The second of slack absorbs differences in rounding between the two clock readings.
    EXPECT_GE(sentTime, before - 1);

    // The archives and the closed logs are gone; the live log and its folder stay.
    EXPECT_EQ(entries(logs.path()), QStringList{"live.log"});
    // The time saved in the defaults must be the one the uploader reports, so both are compared
    // before the link to the sent time is checked.
    EXPECT_DOUBLE_EQ(UserDefaults::standard().value(QLatin1String(LogUploader::uploadTimeKey)).toDouble(),
                     LogUploader::shared().uploadTime());
    // The sent time went through text in the form, so a small tolerance is allowed instead of
    // exact equality.
    EXPECT_NEAR(LogUploader::shared().uploadTime(), sentTime, 0.01);
}

// The cases run one after another on the same folder. Archives left by the first case have the
// same names as those of the next, so the folder holds six files after every round: three logs and
// three archives.
TEST_F(LogUploaderTest, AFailedUploadKeepsEverything)
{
    struct Case
    {
        const char *label;
        QByteArray body;
        int status;
    };
    // The first two cases fail through errorCode in the body although the HTTP status is 200; the
    // last has a failing status and a body that cannot be parsed.
    const QList<Case> cases{
        {"service error", R"({"errorCode":500,"errorMsg":"disk full"})", 200},
        {"401 is an ordinary failure", R"({"errorCode":401,"errorMsg":"expired"})", 200},
        {"not JSON", "<html>bad gateway</html>", 502},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        answer(QStringLiteral("/Public/pcLogUpload"), c.body, c.status);
        EXPECT_FALSE(runUpload());
        EXPECT_EQ(entries(logs.path()), (QStringList{"a.log", "a_80231_v1.2.0.zip", "b.log", "b_80231_v1.2.0.zip",
                                                     "live.log", "live_80231_v1.2.0.zip"}));
        EXPECT_FALSE(UserDefaults::standard().value(QLatin1String(LogUploader::uploadTimeKey)).isValid());
    }
    // Covers the 401 case above all: an expired session reported to the log upload must not bring
    // up the signed-out alert.
    EXPECT_EQ(alerts, 0);
}

TEST_F(LogUploaderTest, ASecondUploadWhileOneRunsIsSkipped)
{
    answer(QStringLiteral("/Public/pcLogUpload"), R"({"errorCode":200,"errorMsg":"ok"})");
    QSignalSpy finished(&LogUploader::shared(), &LogUploader::uploadFinished);
    LogUploader::shared().upload();
    // The flag is already set when upload() returns, which is what lets the next call be turned
    // away.
    ASSERT_TRUE(LogUploader::shared().isUploading());
    LogUploader::shared().upload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() > 0; }, 10000));
    // A second upload would still run (isUploading) or have reported: both are checked here.
    EXPECT_EQ(finished.size(), 1);
    // Counted at the service as well, because a second request could be sent without a second
    // signal.
    int uploads = 0;
    for (const RecordedRequest &r : service->requests())
        uploads += r.path.endsWith("/Public/pcLogUpload") ? 1 : 0;
    EXPECT_EQ(uploads, 1);
    EXPECT_FALSE(LogUploader::shared().isUploading());
}

TEST_F(LogUploaderTest, NothingIsZippedWithoutATeacherOrLogs)
{
    // Without a teacher, upload() must stop before it writes any archive, so the folder still
    // lists only the three logs.
    teacherId.reset();
    LogUploader::shared().upload();
    EXPECT_FALSE(LogUploader::shared().isUploading());
    EXPECT_EQ(entries(logs.path()), (QStringList{"a.log", "b.log", "live.log"}));

    // The teacher is put back so that the empty log list is the only reason left for not
    // uploading.
    teacherId = QStringLiteral("80231");
    HttpSession::shared().sortedLogFilePaths = [] { return QStringList(); };
    EXPECT_FALSE(LogUploader::shared().creatLogZip());
    LogUploader::shared().upload();
    // Only a running upload sends a request, and none was started.
    EXPECT_FALSE(LogUploader::shared().isUploading());
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(LogUploaderTest, ArchiveNamesStayInTheLogFolder)
{
    struct Case
    {
        const char *teacher;
        const char *version;
        const char *archive;
    };
    // Slashes become underscores while dots inside a longer id stay, so ../../etc/x turns into
    // .._.._etc_x. An id of just two dots becomes a single underscore, which gives a___v1.0.zip,
    // and an empty id leaves two underscores side by side.
    const QList<Case> cases{
        {"77", "1.2.0", "a_77_v1.2.0.zip"},
        {"", "1.2.0", "a__v1.2.0.zip"},
        {"../../etc/x", "1.2.0", "a_.._.._etc_x_v1.2.0.zip"},
        {"..", "1.0", "a___v1.0.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.teacher);
        // Comparing the full path, not just the name, proves that the archive lands beside its log
        // whatever the id contains.
        const QString path = LogUploader::archivePath(logs.filePath("a.log"), QString::fromUtf8(c.teacher),
                                                      QString::fromUtf8(c.version));
        EXPECT_EQ(path, logs.filePath(QString::fromUtf8(c.archive)));
    }
}
