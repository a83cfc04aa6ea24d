// Single-file and sequential downloads from the sample service into a temporary folder.

#include "HttpTestFixture.h"

#include "general/http/DownloadService.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/LearnAPIRequestUtil.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/SynchDownloadService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Runs downloads against a local sample service and checks what lands in a temporary folder, how
// progress moves, and that each request reports one outcome. The helpers turn the folder into
// comparable values: a file that cannot be opened reads as "<missing>", so absent and empty files
// differ. A typical test registers bodies on the service, starts a transfer whose closures fill a
// local record, waits for the outcome, then inspects disk, error and request log. Completions of
// transfers arrive through the event loop, so a wait has to come between starting one and reading
// its result.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, since opening a file for writing does not. It returns void
// because ASSERT_TRUE needs that; a failed assertion leaves this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Paths come back relative to the folder and sorted, because the iterator promises no order and
// the tests compare whole lists. Hidden files count, so a leftover temporary whose name starts
// with a dot shows up; folders are not listed, so an empty folder goes unnoticed.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Whether the transfer `download` started last has ended and its reply is gone: each transfer
// reports once, from its reply, so nothing more can be reported after that.
bool transfersEnded(DownloadService &download)
{
    return testsupport::waitUntil([&] { return download.request() == nullptr; }, 10000);
}

// What the closures of one request recorded. They hold it by reference, so it has to live until
// the outcome has come.
struct Result
{
    // A count rather than a flag, so that a request reporting twice is noticed.
    int outcomes = 0;
    std::optional<QUrl> fileURL;
    // Empty after a success; the tests take its absence as the sign that the download worked.
    std::optional<HttpError> error;
    QList<float> progress;
};

// Each test gets a fresh service content and a fresh folder, so paths may repeat between tests.
// Within one test the folder is shared, also between the cases of a table.
class DownloadTest : public HttpTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: the lines below already use its service.
        HttpTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        service->addFile("/files/a.pdf", "%PDF-1.4 first");
        service->addFile("/files/b.mp3", "ID3 second");
        service->addFile("/files/c.mp4", "ftyp third");
        // An address that answers 500 with a body, to show that an error page is not stored as if
        // it were the file.
        service->setOverride("/files/broken.bin", 500, "server error", "text/plain");
    }
    QString url(const QString &path) const { return service->baseUrl().toString() + path; }
    QString local(const QString &relative) const { return dir.filePath(relative); }

    // Counts requests whose path is exactly this one since the test began, which tells a skipped
    // file from one fetched again.
    int requestsFor(const QString &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : service->requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
};

} // namespace

// One row of the single-file table: the request, the state of the disk before it, and what must
// hold afterwards.
struct SingleCase
{
    const char *label;
    QString source;      // a path on the sample service, or a whole URL when it has a scheme
    QString destination; // relative to the folder, or absolute when it starts with "/"
    QByteArray existing; // written at the destination first when not empty
    bool success;
    QByteArray stored; // what the destination holds afterwards ("<missing>" for nothing)
    // Compared on failure only; rows that succeed carry 0.
    qint64 code;
};

TEST_F(DownloadTest, SingleFileCases)
{
    const QList<SingleCase> cases{
        {"new file in new folders", "/files/a.pdf", "m1/sub/a.pdf", {}, true, "%PDF-1.4 first", 0},
        {"replaces an existing file", "/files/b.mp3", "common/b.mp3", "old", true, "ID3 second", 0},
        {"a space in the destination", "/files/c.mp4", "My Courseware/c d.mp4", {}, true, "ftyp third", 0},
        {"404 stores nothing",
         "/files/none.pdf",
         "m404/none.pdf",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::badServerResponse},
        {"404 keeps the existing file", "/files/none.pdf", "keep/a.pdf", "old", false, "old",
         HttpErrorCode::Transport::badServerResponse},
        {"500 stores nothing",
         "/files/broken.bin",
         "m500/broken.bin",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::badServerResponse},
        {"file address refused",
         "file:///etc/hostname",
         "f/hostname",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::unsupportedURL},
        {"ftp address refused",
         "ftp://127.0.0.1/a.pdf",
         "f/a.pdf",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::unsupportedURL},
        {"relative destination refused",
         "/files/a.pdf",
         "",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::cannotWriteFile},
        {"destination with .. refused",
         "/files/a.pdf",
         "x/../../escape.pdf",
         {},
         false,
         "<missing>",
         HttpErrorCode::Transport::cannotWriteFile},
    };
    for (const SingleCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = c.source.contains("://") ? c.source : url(c.source);
        // An empty destination in the table stands for a path that is not absolute. It must not go
        // through local(), which would put it under the folder and make it acceptable.
        const QString destination = c.destination.isEmpty() ? QStringLiteral("relative/a.pdf") : local(c.destination);
        if (!c.existing.isEmpty())
            writeFile(destination, c.existing);
        // Files stored by earlier rows are still in the folder, so a failing row is checked
        // against this snapshot and not against an empty list.
        const QStringList before = filesUnder(dir.path());

        DownloadService download;
        Result result;
        download.downloadFile(
            source, destination, [&](float p) { result.progress << p; },
            [&](const std::optional<QUrl> &fileURL, const std::optional<QNetworkRequest> &,
                const std::optional<HttpError> &error) {
                ++result.outcomes;
                result.fileURL = fileURL;
                result.error = error;
            });
        EXPECT_EQ(result.outcomes, 0); // never within the call
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.outcomes > 0; }, 10000));
        // The count is read after the reply is gone; read right after the first report, it would
        // miss a second one.
        ASSERT_TRUE(transfersEnded(download));
        EXPECT_EQ(result.outcomes, 1);
        EXPECT_EQ(!result.error, c.success);
        EXPECT_EQ(readFile(destination), c.stored);
        if (c.success) {
            EXPECT_EQ(result.fileURL, QUrl::fromLocalFile(destination));
            // Even a body of a few bytes reports progress, and the last report is the full 1.0.
            ASSERT_FALSE(result.progress.isEmpty());
            EXPECT_FLOAT_EQ(result.progress.last(), 1.0f);
        } else {
            EXPECT_EQ(result.error->code(), c.code);
            EXPECT_EQ(filesUnder(dir.path()), before); // no file, no temporary left behind
            // A refused answer must not leave an empty folder behind: after the 404 for
            // m404/none.pdf there is no m404. Rows with an existing file are left out because
            // writeFile made their folder, and so are the rows refused for their address or
            // destination.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(destination).absolutePath()) && c.existing.isEmpty()
                         && c.code == HttpErrorCode::Transport::badServerResponse);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape.pdf")));
}

TEST_F(DownloadTest, ProgressRisesAndCancelStoresNothing)
{
    // 4 MiB with a mark at the start of each 4096-byte block. The marks count 0 to 255 and start
    // again after 1 MiB, so the 256 KiB chunks next to each other differ and a swapped pair would
    // fail the comparison, which a body of equal bytes would not show.
    QByteArray big(4 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    // Sixteen chunks with a pause after each: the transfer lasts longer than the client's interval
    // between two progress reports, however fast the loopback.
    service->addFile("/files/big.mp4", big, "application/octet-stream", {big.size() / 16, 30});
    const QString destination = local("big/big.mp4");

    DownloadService download;
    Result full;
    download.downloadFile(
        url("/files/big.mp4"), destination, [&](float p) { full.progress << p; },
        [&](auto &fileURL, auto &, auto &error) {
            ++full.outcomes;
            full.fileURL = fileURL;
            full.error = error;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return full.outcomes > 0; }, 30000));
    ASSERT_FALSE(full.error);
    EXPECT_EQ(readFile(destination), big);
    // Two reports at least, the first strictly between 0 and 1: progress has to come during the
    // transfer, not just once at its end.
    ASSERT_GE(full.progress.size(), 2);
    EXPECT_GT(full.progress.first(), 0.0f);
    EXPECT_LT(full.progress.first(), 1.0f);
    EXPECT_TRUE(std::is_sorted(full.progress.begin(), full.progress.end()));
    EXPECT_FLOAT_EQ(full.progress.last(), 1.0f);

    // Cancelled while in flight: -999, the earlier file stays as it was.
    writeFile(destination, "previous");
    Result cancelled;
    download.downloadFile(
        url("/files/big.mp4"), destination, [&](float p) { cancelled.progress << p; },
        [&](auto &, auto &, auto &error) {
            ++cancelled.outcomes;
            cancelled.error = error;
        });
    // The request exists as soon as the call returns, so it can be aborted before the event loop
    // has delivered anything.
    ASSERT_TRUE(download.request());
    download.request()->abort();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled.outcomes > 0; }, 30000));
    ASSERT_TRUE(transfersEnded(download));
    EXPECT_EQ(cancelled.outcomes, 1);
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(cancelled.error->isCancelled());
    EXPECT_EQ(readFile(destination), QByteArray("previous"));
    // The list holds the earlier file alone, so the aborted transfer left no temporary next to it.
    EXPECT_EQ(filesUnder(local("big")), QStringList{"big.mp4"});
}

TEST_F(DownloadTest, SequentialStopsAtAFailureAndResumes)
{
    // late.mp3 is not on the service yet, so the second of three files answers 404 with one file
    // before it and one after it.
    const QStringList urls{url("/files/a.pdf"), url("/files/late.mp3"), url("/files/c.mp4")};
    const QStringList destinations{local("m1/a.pdf"), local("m1/late.mp3"), local("common/c.mp4")};
    SynchDownloadService sequence;
    Result first;
    sequence.downloadFiles(
        urls, destinations, [&](float p) { first.progress << p; },
        [&](auto &, auto &, auto &error) {
            ++first.outcomes;
            first.error = error;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.outcomes > 0; }, 10000));
    ASSERT_TRUE(transfersEnded(*sequence.downloadService()));
    EXPECT_EQ(first.outcomes, 1);
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->httpStatus(), 404);
    // Counted from 0: a.pdf is stored, and the sequence stands at late.mp3, where it failed.
    EXPECT_EQ(sequence.current, 1);
    EXPECT_EQ(requestsFor("/files/c.mp4"), 0);
    EXPECT_EQ(filesUnder(dir.path()), QStringList{"m1/a.pdf"});
    // Each of the three files counts for a third. With the first stored and the second failing,
    // progress may reach 2/3 at most, even if the body of the 404 answer was counted.
    for (float p : first.progress)
        EXPECT_TRUE(p >= 0.0f && p <= 2.0f / 3.0f) << p;

    // The missing file appears; the same lists again resume at it.
    service->addFile("/files/late.mp3", "ID3 late");
    Result second;
    sequence.downloadFiles(
        urls, destinations, [&](float p) { second.progress << p; },
        [&](auto &, auto &, auto &error) {
            ++second.outcomes;
            second.error = error;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.outcomes > 0; }, 10000));
    EXPECT_FALSE(second.error);
    // One request over both runs: a.pdf was on disk when the second run began, so it was passed
    // over.
    EXPECT_EQ(requestsFor("/files/a.pdf"), 1);
    EXPECT_EQ(readFile(local("m1/late.mp3")), QByteArray("ID3 late"));
    EXPECT_EQ(readFile(local("common/c.mp4")), QByteArray("ftyp third"));
    EXPECT_TRUE(std::is_sorted(second.progress.begin(), second.progress.end()));
    // The file passed over counts as done, so the resumed run starts from 1/3 and does not fall
    // back to 0.
    for (float p : second.progress)
        EXPECT_TRUE(p >= 1.0f / 3.0f && p <= 1.0f) << p;
}

// When there is nothing to fetch, or the lists do not match, the sequence reports before the call
// returns, unlike a transfer. A caller must have its state ready before it calls.
TEST_F(DownloadTest, SequentialListsThatNeedNoTransfer)
{
    struct Case
    {
        const char *label;
        QStringList urls;
        QStringList destinations;
        bool error;
    };
    // The content differs from what the service has at these addresses, so a needless download
    // would change it. It also shows that, with no checksum given, a file being there is enough to
    // count as stored.
    writeFile(local("have/a.pdf"), "kept");
    writeFile(local("have/b.mp3"), "kept");
    const QList<Case> cases{
        {"two empty lists", {}, {}, false},
        {"everything stored",
         {url("/files/a.pdf"), url("/files/b.mp3")},
         {local("have/a.pdf"), local("have/b.mp3")},
         false},
        {"unequal lists", {url("/files/a.pdf"), url("/files/b.mp3")}, {local("x/a.pdf")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SynchDownloadService sequence;
        Result result;
        sequence.downloadFiles(
            c.urls, c.destinations, [&](float p) { result.progress << p; },
            [&](auto &, auto &, auto &error) {
                ++result.outcomes;
                result.error = error;
            });
        EXPECT_EQ(result.outcomes, 1); // within the call
        EXPECT_EQ(result.error.has_value(), c.error);
        EXPECT_TRUE(result.progress.isEmpty());
    }
    // Also true for the unequal lists: two addresses with one destination are refused as a whole,
    // before the first pair is fetched.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(readFile(local("have/a.pdf")), QByteArray("kept"));
}

// Starting a new list on a busy sequence cancels the running one, and both callers still get their
// own outcome.
TEST_F(DownloadTest, ANewListSupersedesTheOld)
{
    // No event loop runs between the two calls below, so this transfer cannot have finished when
    // the second list arrives.
    service->addFile("/files/big.bin", QByteArray(16 * 1024 * 1024, 'b'));
    SynchDownloadService sequence;
    // Separate records, so a report that reaches the wrong list's closures shows in the counts or
    // the errors.
    Result old, fresh;
    sequence.downloadFiles(
        {url("/files/big.bin")}, {local("old/big.bin")}, [&](float p) { old.progress << p; },
        [&](auto &, auto &, auto &error) {
            ++old.outcomes;
            old.error = error;
        });
    sequence.downloadFiles(
        {url("/files/a.pdf"), url("/files/b.mp3")}, {local("new/a.pdf"), local("new/b.mp3")},
        [&](float p) { fresh.progress << p; },
        [&](auto &, auto &, auto &error) {
            ++fresh.outcomes;
            fresh.error = error;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return old.outcomes > 0 && fresh.outcomes > 0; }, 10000));
    ASSERT_TRUE(transfersEnded(*sequence.downloadService()));
    EXPECT_EQ(old.outcomes, 1);
    ASSERT_TRUE(old.error);
    EXPECT_TRUE(old.error->isCancelled());
    // No progress at all is fine, as the old list may be cancelled before its first byte; a full
    // 1.0 would mean that it had finished.
    EXPECT_TRUE(old.progress.isEmpty() || old.progress.last() < 1.0f);
    EXPECT_EQ(fresh.outcomes, 1);
    EXPECT_FALSE(fresh.error);
    EXPECT_FALSE(QFileInfo::exists(local("old/big.bin")));
    EXPECT_EQ(filesUnder(local("new")), (QStringList{"a.pdf", "b.mp3"}));
}

// The helper is one shared object that outlives the test, so each part below ends with the lock
// cleared, and the next part relies on that.
TEST_F(DownloadTest, MaterialHelperRecordsTheLessonUntilItsListReports)
{
    MaterialDownloadHelper &helper = MaterialDownloadHelper::shared();
    EXPECT_FALSE(helper.lessonId());

    // Normal end: the lock is gone before the caller's completion runs.
    std::optional<std::optional<QString>> seenInCompletion;
    helper.download("1234", {url("/files/a.pdf")}, {local("h/a.pdf")}, {},
                    [&](auto &, auto &, auto &) { seenInCompletion = helper.lessonId(); });
    // The lesson is recorded within the call, before any data has come.
    EXPECT_EQ(helper.lessonId(), QStringLiteral("1234"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seenInCompletion.has_value(); }, 10000));
    // The outer optional says that the completion ran, the inner one is the lesson it saw; here
    // the inner one must be empty.
    EXPECT_FALSE(*seenInCompletion);

    // Unequal lists fail at once and leave no lock.
    std::optional<HttpError> unequal;
    // One address and no destination: the error is there when the call returns, with no waiting.
    helper.download("77", {url("/files/a.pdf")}, {}, {}, [&](auto &, auto &, auto &e) { unequal = e; });
    EXPECT_TRUE(unequal);
    EXPECT_FALSE(helper.lessonId());

    // A superseded list's cancellation does not clear the newer lesson's lock.
    service->addFile("/files/big2.bin", QByteArray(16 * 1024 * 1024, 'c'));
    std::optional<HttpError> firstError;
    bool secondDone = false;
    // Read inside the first completion, the moment at which a careless clean-up would wipe the
    // lock that lesson 5678 has taken by then.
    std::optional<QString> lockWhenFirstReported;
    helper.download("00000", {url("/files/big2.bin")}, {local("h2/big2.bin")}, {}, [&](auto &, auto &, auto &e) {
        firstError = e;
        lockWhenFirstReported = helper.lessonId();
    });
    helper.download("5678", {url("/files/big2.bin")}, {local("h3/big2.bin")}, {},
                    [&](auto &, auto &, auto &) { secondDone = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstError.has_value(); }, 10000));
    EXPECT_TRUE(firstError->isCancelled());
    EXPECT_EQ(lockWhenFirstReported, QStringLiteral("5678"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return secondDone; }, 30000));
    // The lock goes with the completion of the lesson that holds it, here the second one.
    EXPECT_FALSE(helper.lessonId());

    // cancel() during a transfer reports -999 and clears the lock.
    std::optional<HttpError> cancelled;
    // Kept apart from the error, so that a completion without an error ends the wait and fails at
    // the check below instead of running into the time limit.
    bool reported = false;
    helper.download("9", {url("/files/big2.bin")}, {local("h4/big2.bin")}, {}, [&](auto &, auto &, auto &e) {
        cancelled = e;
        reported = true;
    });
    helper.cancel();
    // cancel() does not clear the lock itself; it stays until the cancellation has been reported,
    // so code that looks right after cancel() still sees the lesson.
    EXPECT_EQ(helper.lessonId(), QStringLiteral("9"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported; }, 30000));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(helper.lessonId());
    EXPECT_FALSE(QFileInfo::exists(local("h4/big2.bin")));
}

TEST_F(DownloadTest, ClassroomDownloadReportsToItsHandlers)
{
    LearnAPIRequestUtil api;
    std::optional<QJsonObject> success;
    QList<float> progress;
    // The handler is attached after the download has been started. That works because the outcome
    // comes later, through the event loop.
    api.downloadFileWithUrl(url("/files/c.mp4"), local("plan/c.mp4"), [&](float p) { progress << p; })
        .successWithHandler([&](const QJsonObject &data) { success = data; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return success.has_value(); }, 10000));
    // Success hands over an empty object: the file is the result, and there is no data to read
    // from it.
    EXPECT_TRUE(success->isEmpty());
    EXPECT_EQ(readFile(local("plan/c.mp4")), QByteArray("ftyp third"));
    EXPECT_FALSE(progress.isEmpty());

    std::optional<QString> error;
    api.downloadFileWithUrl(url("/files/none.pdf"), local("plan/none.pdf")).errorWithHandler([&](const QString &e) {
        error = e;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value(); }, 10000));
    // The handler gets text, not an HttpError, so the status has to be found in the message.
    EXPECT_TRUE(error->contains("404"));
    EXPECT_FALSE(QFileInfo::exists(local("plan/none.pdf")));
}

namespace {
// Keeps what the delegate calls bring, so the test can compare it with the closures that must stay
// silent.
class DownloadReceiver : public QObject, public HttpDownloadDelegate
{
public:
    void downloadServiceSuccessedWithFileURL(DownloadService *, const std::optional<QNetworkRequest> &,
                                             const QUrl &url) override
    {
        succeeded = url;
    }
    void downloadServiceFailedWithError(DownloadService *, const std::optional<QNetworkRequest> &,
                                        const HttpError &e) override
    {
        failed = e;
    }
    void downloadServiceProgress(DownloadService *, const QString &url, float p) override
    {
        // Overwritten by each report, so it names the transfer that reported progress last.
        progressUrl = url;
        progress << p;
    }
    std::optional<QUrl> succeeded;
    std::optional<HttpError> failed;
    QString progressUrl;
    QList<float> progress;
};
} // namespace

TEST_F(DownloadTest, ADelegateTakesProgressAndOutcomeInsteadOfTheClosures)
{
    DownloadService download;
    DownloadReceiver receiver;
    download.setDelegate(&receiver);
    // One counter for all four closures below; a single call to one of them fails the test.
    int closures = 0;
    download.downloadFile(
        url("/files/a.pdf"), local("d/a.pdf"), [&](float) { ++closures; }, [&](auto &, auto &, auto &) { ++closures; });
    download.downloadFile(
        url("/files/none.pdf"), local("d/none.pdf"), [&](float) { ++closures; },
        [&](auto &, auto &, auto &) { ++closures; });
    // Both transfers run on one service and both finish: a second downloadFile does not cancel the
    // first, as a second list does on a sequence.
    ASSERT_TRUE(testsupport::waitUntil([&] { return receiver.succeeded && receiver.failed; }, 10000));
    EXPECT_EQ(*receiver.succeeded, QUrl::fromLocalFile(local("d/a.pdf")));
    EXPECT_EQ(receiver.failed->httpStatus(), 404);
    EXPECT_EQ(receiver.progressUrl, url("/files/a.pdf"));
    EXPECT_EQ(closures, 0);
}

#include "general/utils/LessonResource.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <cstring>

#include <sys/mount.h>

namespace {

// One download and its one outcome.
Result fetch(DownloadService &download, const QString &source, const QString &destination,
             const QString &md5 = QString())
{
    // The closures write into this local, so the wait has to come before the return. The wait is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    Result result;
    download.downloadFile(
        source, destination, [&](float p) { result.progress << p; },
        [&](auto &fileURL, auto &, auto &error) {
            ++result.outcomes;
            result.fileURL = fileURL;
            result.error = error;
        },
        md5);
    EXPECT_TRUE(testsupport::waitUntil([&] { return result.outcomes > 0; }, 30000));
    return result;
}

// One checksum given with a download and whether the body may replace the earlier file.
struct ChecksumCase
{
    const char *label;
    QString md5;
    bool stored;
};

} // namespace

// A record's checksum decides whether the downloaded body becomes the file: a body cut short or
// otherwise wrong is kept nowhere, and the earlier file stays.
TEST_F(DownloadTest, AChecksumInTheRecordDecidesWhetherTheFileIsStored)
{
    const QByteArray body = "%PDF-1.4 first";
    // Computed from the body that SetUp puts at /files/a.pdf; the two texts have to stay equal.
    const QString right = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    QString wrong = right;
    // One digit changes to another hexadecimal digit, so the result still counts as a checksum and
    // is compared. A letter such as g would make it be ignored.
    wrong[0] = wrong[0] == u'0' ? u'1' : u'0';
    // Three behaviours: a match in either case stores the file, a mismatch refuses it, and a text
    // that is no checksum is treated like none at all, so a malformed record does not block the
    // download.
    const QList<ChecksumCase> cases{
        {"matching, lower case", right, true},
        {"matching, upper case", right.toUpper(), true},
        {"not matching", wrong, false},
        {"no checksum", QString(), true},
        {"not a checksum: too short", right.left(31), true},
        {"not a checksum: not hexadecimal", QString(32, u'g'), true},
    };
    for (const ChecksumCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString destination = local("sums/a.pdf");
        // Written again for each row, so both outcomes are visible: replaced by the body, or still
        // "earlier".
        writeFile(destination, "earlier");
        // Set up before the download so that the mismatch message is caught.
        LogCapture log;
        DownloadService download;
        const Result result = fetch(download, url("/files/a.pdf"), destination, c.md5);
        EXPECT_EQ(!result.error, c.stored);
        EXPECT_EQ(readFile(destination), c.stored ? body : QByteArray("earlier"));
        EXPECT_EQ(filesUnder(local("sums")), QStringList{"a.pdf"}); // no temporary left
        if (!c.stored) {
            EXPECT_EQ(result.error->code(), HttpErrorCode::Transport::badServerResponse);
            // The message has to carry both values, the one expected and the one computed from the
            // body.
            EXPECT_TRUE(log.text().contains(right) && log.text().contains(wrong)) << log.text().toStdString();
        }
    }

    // A list downloads each file against its own checksum and stops at the one that fails.
    QFile::remove(local("sums/a.pdf"));
    // a.pdf was removed just before; left in place, it would count as stored and its checksum
    // would not be tried in the list.
    SynchDownloadService sequence;
    Result listed;
    sequence.downloadFiles({url("/files/a.pdf"), url("/files/b.mp3")}, {local("sums/a.pdf"), local("sums/b.mp3")}, {},
                           [&](auto &, auto &, auto &error) {
                               ++listed.outcomes;
                               listed.error = error;
                           },
                           {right, wrong});
    // Checksums go by position: a.pdf gets its own and is stored, b.mp3 gets one that does not fit
    // and ends the list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.outcomes > 0; }, 10000));
    ASSERT_TRUE(listed.error);
    EXPECT_EQ(filesUnder(local("sums")), QStringList{"a.pdf"});
    EXPECT_EQ(sequence.current, 1);
}

TEST(LessonResourceChecksum, OnlyThirtyTwoHexadecimalDigitsAreAChecksum)
{
    EXPECT_TRUE(LessonResource::isChecksum("0123456789abcdefABCDEF0123456789"));
    // In turn: empty, 31 digits, 33 digits, 32 characters ending in g, and 32 characters starting
    // with a space. The last shows that the text is not trimmed first.
    for (const char *text : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                             "0123456789abcdef0123456789abcdeg", " 123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(LessonResource::isChecksum(text)) << text;
}

// A transfer that stops delivering is a time-out, not a cancellation: the panes show a failure.
TEST_F(DownloadTest, AStalledTransferFailsAsATimeOut)
{
    // The headers and a first part come, then nothing for far longer than the stall limit.
    service->addFile("/files/stalled.pdf", QByteArray(4096, 'p'), "application/pdf", BodyPace{512, 60000});
    DownloadService download;
    // Set before the transfer starts, and short enough to run out within the pause after the first
    // 512 bytes.
    download.setStallTimeout(std::chrono::milliseconds(300));
    const Result result = fetch(download, url("/files/stalled.pdf"), local("stall/stalled.pdf"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), HttpErrorCode::Transport::timedOut);
    EXPECT_FALSE(result.error->isCancelled());
    // The 512 bytes that did arrive are not kept, neither at the destination nor as a temporary.
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty());
}

// A full disk says so, and leaves no partial file. Needs a small file system of its own (root).
TEST_F(DownloadTest, AFullDiskIsReportedAsSuchAndLeavesNothing)
{
    const QString mountPoint = local("small-disk");
    QDir().mkpath(mountPoint);
    // Mounting needs privileges that an ordinary user lacks, so the test is skipped there and does
    // not fail.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // Unmounts on every way out, a failed ASSERT included. As a local it goes before the fixture
    // removes its folder, and being declared before the download, it goes after it, when no file
    // on the small disk is held open any more.
    struct Unmount
    {
        QString path;
        ~Unmount() { ::umount(QFile::encodeName(path).constData()); }
    } unmount{mountPoint};

    // 1 MiB against 64 KiB of space: sixteen times too large, so writing must fail on the way.
    service->addFile("/files/large.mp4", QByteArray(1024 * 1024, 'v'));
    DownloadService download;
    const Result result = fetch(download, url("/files/large.mp4"), mountPoint + "/m1/large.mp4");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), HttpErrorCode::Transport::cannotWriteFile);
    // The system's own reason has to reach the description; the error code alone would not tell a
    // full disk from a refused destination.
    EXPECT_TRUE(result.error->description().contains(QStringLiteral("No space left on device")))
        << result.error->description().toStdString();
    EXPECT_EQ(filesUnder(mountPoint), QStringList{});
}
