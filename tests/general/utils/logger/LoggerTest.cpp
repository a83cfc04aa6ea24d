/*
 * Tests the logger from the logging call to the bytes on disk. Calls go through a process-wide
 * dispatcher, which queues records for the attached outputs; a Logger adds a rolling file output,
 * and an error call returns only once the queue has been written. The fixture gives each of its
 * tests a temporary folder and a clock set by hand, so file names and ages are predictable. Since
 * the dispatcher is shared, tests detach their outputs and restore the level mask. Cases that must
 * end a process run this program again as a child and read the log it leaves.
 */
#include "general/utils/logger/Logger.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/LearnLogUtil.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Log file names start with this id and a space, and files named otherwise must be left alone.
const QString kAppId = QStringLiteral("com.pemvo.teacher");

// A clock that moves only when told to. The lock lets a logger read the time on another thread
// while the test changes it.
class FakeClock
{
public:
    QDateTime now()
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(const QDateTime &time)
    {
        std::lock_guard lock(m_mutex);
        m_now = time;
    }
    // Goes through now() and set(), which lock in turn; holding the lock here as well would
    // deadlock, since std::mutex is not recursive. The read and the write are separate steps, so
    // only one thread should advance the clock.
    void advance(qint64 seconds) { set(now().addSecs(seconds)); }

private:
    std::mutex m_mutex;
    // The 30 seconds do not show in a file name, which stops at the minute: the first file is
    // named 2026-12-13 07-15.
    QDateTime m_now{QDate(2026, 12, 13), QTime(7, 15, 30), QTimeZone::utc()};
};

// Splits a file into lines. The newline that ends the last line would give an extra empty entry,
// so one such entry is dropped; \"a\\nb\\n\" gives two lines and an empty file gives none. A file
// that cannot be opened also gives none.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

// The part of a line after its timestamp.
QString withoutTime(const QString &line)
{
    // The timestamp takes 23 characters, as in 2026-12-13 07:15:03.045, and one space follows it.
    return line.mid(24);
}

// Looks at the permission bit instead of trying to write, because a process running as root can
// write a file whose bit is off. A file that does not exist has no bits and counts as read-only,
// so callers first check that the file is listed.
bool isReadOnly(const QString &path)
{
    return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

// Gives a test its own log folder and clock. A Logger made from config() calls back into this
// object for the time, so it must be destroyed before the fixture; the tests do this by making it
// a local variable of the test body.
class LoggerFiles : public ::testing::Test
{
protected:
    LoggerConfig config()
    {
        LoggerConfig c;
        c.folder = folder();
        c.appId = kAppId;
        c.console = false;
        // The handler concerns the whole process, so only the child processes run with it.
        c.installExceptionHandler = false;
        c.clock = [this] { return clock.now(); };
        return c;
    }
    QString folder() const { return dir.path() + QStringLiteral("/Logs"); }
    QString pathOf(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    QStringList allLines(const Logger &logger) const
    {
        QStringList lines;
        // A copy, because it is reversed: the logger lists the newest file first, while the lines
        // are wanted in the order they were written.
        auto paths = *logger.logFilePaths();
        std::reverse(paths.begin(), paths.end());
        for (const QString &path : paths)
            lines += readLines(path);
        return lines;
    }
    // Puts a log file in place as if an earlier run had left it. A closed file is one that only
    // its owner may read, which is the mark the logger itself leaves on a file it has finished
    // with.
    void makeFile(const QString &name, qint64 size, bool closed)
    {
        QDir().mkpath(folder());
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // There is no newline in the filler, so it can be recognized at the start of the first
        // line if the logger continues this file.
        file.write(QByteArray(size, 'o'));
        file.close();
        if (closed)
            file.setPermissions(QFileDevice::ReadOwner);
    }

    QTemporaryDir dir;
    FakeClock clock;
};

TEST_F(LoggerFiles, EveryLevelCallWritesItsExactLine)
{
    Logger logger(config());
    // The stamps in the lines follow the real clock, not the fixture's, so they are checked
    // against a window with a second to spare on both sides.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The calls below must stay on consecutive lines directly after this one, because the expected
    // numbers are counted from here: the error call is line + 1 and the verbose call is line + 5.
    const unsigned line = __LINE__;
    logError(QStringLiteral("错误"));
    logWarning(QStringLiteral("w"));
    logInfo(QStringLiteral("i"));
    logDebug(QStringLiteral("d"));
    logVerbose(QStringLiteral("v"));
    // The place is passed by hand here, with a null function, which must leave an empty gap in the
    // line instead of failing.
    logInfo(QStringLiteral("no function"), __FILE__, nullptr, 77);
    logger.flush();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QStringList lines = readLines(logger.logFilePaths()->first());
    // Six calls, plus the line a Logger writes about its storage when it is made.
    ASSERT_EQ(lines.size(), 7);
    // The number after # belongs to Logger.cpp and moves when that file is edited, so it is taken
    // from the line itself; the rest must match exactly.
    EXPECT_EQ(withoutTime(lines[0]), QStringLiteral("[I] [Logger.cpp Logger #%1] >>> Log storage: %2")
                                         .arg(lines[0].section('#', 1).section(']', 0, 0))
                                         .arg(logger.logFilePaths()->first()));
    const QStringList expected = {
        QStringLiteral("[E] [LoggerTest.cpp TestBody #%1] >>> 错误").arg(line + 1),
        QStringLiteral("[W] [LoggerTest.cpp TestBody #%1] >>> w").arg(line + 2),
        QStringLiteral("[I] [LoggerTest.cpp TestBody #%1] >>> i").arg(line + 3),
        QStringLiteral("[D] [LoggerTest.cpp TestBody #%1] >>> d").arg(line + 4),
        QStringLiteral("[V] [LoggerTest.cpp TestBody #%1] >>> v").arg(line + 5),
        QStringLiteral("[I] [LoggerTest.cpp  #77] >>> no function"),
    };
    for (int index = 0; index < expected.size(); ++index) {
        // Skips the storage line at index 0.
        const QString &text = lines[index + 1];
        EXPECT_EQ(withoutTime(text), expected[index]);
        const QDateTime stamp = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        EXPECT_TRUE(stamp.isValid() && stamp >= before && stamp <= after) << text.toStdString();
        EXPECT_EQ(text.at(23), QLatin1Char(' '));
    }
}

// Passes closures instead of texts. With the debug and verbose bits off, the closures must not
// even run, so a costly message costs nothing when its level is excluded.
TEST_F(LoggerFiles, ALazyMessageIsBuiltOnlyWhenItsLevelIsAdmitted)
{
    Logger logger(config());
    logdetail::Dispatcher &dispatcher = logdetail::Dispatcher::shared();
    struct Case
    {
        unsigned mask;
        bool written;
    };
    // The first mask is 1 + 2 + 4 + 8 + 16 = 31, which is the number that the expected lines
    // carry.
    const Case cases[] = {
        {LogFlagError | LogFlagWarning | LogFlagInfo | LogFlagDebug | LogFlagVerbose, true},
        {LogFlagError | LogFlagWarning | LogFlagInfo, false},
    };
    int built = 0;
    unsigned debugLine = 0;
    unsigned verboseLine = 0;
    for (const Case &c : cases) {
        dispatcher.setLevelMask(c.mask);
        // The number is taken one line above the call, so nothing may be put between the two.
        debugLine = __LINE__ + 1;
        logDebug([&] {
            ++built;
            return QStringLiteral("lazy %1").arg(c.mask);
        });
        verboseLine = __LINE__ + 1;
        logVerbose([&] {
            ++built;
            return QString::fromUtf8("懒 %1").arg(c.mask);
        });
        // Checked before any flush: an admitted message is built during the call, once for each of
        // the two calls.
        EXPECT_EQ(built, c.written ? 2 : 0);
        built = 0;
    }
    // The mask belongs to the shared dispatcher, so leaving the smaller one in place would drop
    // debug and verbose lines in later tests.
    dispatcher.setLevelMask(31);
    logger.flush();
    const QStringList lines = readLines(logger.logFilePaths()->first());
    // The storage line and the two from the first mask; the second mask adds nothing.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(withoutTime(lines[1]), QStringLiteral("[D] [LoggerTest.cpp TestBody #%1] >>> lazy 31").arg(debugLine));
    EXPECT_EQ(withoutTime(lines[2]), QStringLiteral("[V] [LoggerTest.cpp TestBody #%1] >>> 懒 31").arg(verboseLine));
}

// Uses QString::toUtf8 as the reference for the logger's own encoder, and starts from a string
// that is not empty to prove that the encoder appends.
TEST(LogText, EncodesAsQStringDoes)
{
    // Covers a null string, text that mixes ASCII with longer sequences, and surrogates without a
    // partner: a high one before a letter, then a low one followed by a high one at the very end,
    // where there is no next unit to look at.
    const QString cases[] = {
        QString(),
        QStringLiteral("plain ascii, longer than one run of four units"),
        QString::fromUtf8("进入教室 lesson 202612130715 joined"),
        QString::fromUtf8("é ß ü ÿ Ā 🎉 emoji 👩‍🏫"),
        QString(QChar(0xd800)) + QStringLiteral("abc") + QChar(0xdc00) + QChar(0xd83d),
        QStringLiteral("tab\tnew\nline\x7f"),
    };
    for (const QString &text : cases) {
        std::string out = "prefix:";
        logdetail::appendUtf8(out, text);
        EXPECT_EQ(QByteArray::fromStdString(out), QByteArray("prefix:") + text.toUtf8()) << text.toStdString();
    }
}

TEST_F(LoggerFiles, ErrorReturnsOnlyAfterEveryEarlierLineIsInTheFile)
{
    Logger logger(config());
    // Enough lines that many can still be queued when the error is logged.
    for (int index = 0; index < 2000; ++index)
        logInfo(QStringLiteral("queued %1").arg(index));
    logError(QStringLiteral("synchronous"));
    // No flush: the error call itself must have waited.
    const QStringList lines = readLines(logger.logFilePaths()->first());
    // The storage line, 2000 queued lines and the error.
    ASSERT_EQ(lines.size(), 2002);
    for (int index = 0; index < 2000; ++index)
        ASSERT_TRUE(lines[index + 1].endsWith(QStringLiteral(">>> queued %1").arg(index))) << index;
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] >>> synchronous")));
}

// An absent message writes no line at all, while a null QString is a message that happens to be
// empty and does get its line.
TEST_F(LoggerFiles, LearnLogUtilNamesItsCallerAndSkipsAbsentMessages)
{
    Logger logger(config());
    // Lines + 1 and + 2 pass no message, so the first line written after the storage line names
    // line + 3.
    const unsigned line = __LINE__;
    LearnLogUtil::logInfo(std::nullopt);
    LearnLogUtil::logError(std::nullopt);
    LearnLogUtil::logInfo(QString());
    LearnLogUtil::logError(QStringLiteral("出错了"));
    LearnLogUtil::logInfo(QStringLiteral("from elsewhere"), "otherFunction", 9, "/a/b/Other.cpp");
    logger.flush();
    const QStringList lines = readLines(logger.logFilePaths()->first());
    ASSERT_EQ(lines.size(), 4); // the storage line and three
    EXPECT_EQ(withoutTime(lines[1]), QStringLiteral("[I] [LoggerTest.cpp TestBody #%1] >>> ").arg(line + 3));
    EXPECT_EQ(withoutTime(lines[2]), QStringLiteral("[E] [LoggerTest.cpp TestBody #%1] >>> 出错了").arg(line + 4));
    EXPECT_EQ(withoutTime(lines[3]), QStringLiteral("[I] [Other.cpp otherFunction #9] >>> from elsewhere"));
}

namespace closures {

// Closures written in functions of every shape; each logs one line naming its place.
struct Panel
{
    // A constructor has no return type in its signature, and its name equals that of its class.
    explicit Panel(int)
    {
        run([] { logInfo(QStringLiteral("constructor")); });
    }
    ~Panel()
    {
        run([] { logInfo(QStringLiteral("destructor")); });
    }
    void configureUI()
    {
        logInfo(QStringLiteral("direct"));
        run([] { logInfo(QStringLiteral("closure")); });
        // Two closures deep, with a third that builds the text: the line must still name
        // configureUI and not one of the closures.
        run([] { run([] { logDebug([] { return QStringLiteral("nested, lazy"); }); }); });
        run([] { LearnLogUtil::logError(QStringLiteral("optional message")); });
    }
    // The signature of a template instance may end with its arguments, which must not be taken for
    // part of the name.
    template <typename T> void templated(T)
    {
        run([] { logWarning(QStringLiteral("template")); });
    }
    bool operator==(const Panel &) const
    {
        run([] { logInfo(QStringLiteral("operator")); });
        return true;
    }
    // The parameter type has parentheses of its own, so the name cannot be found by looking for
    // the last opening one. The callback is not called, which is why the test can pass an empty
    // one.
    static void withCallback(const std::function<void(int)> &, int = 0)
    {
        run([] { logInfo(QStringLiteral("static")); });
    }
    // Puts qualifiers after the parameter list, which must not end up in the name.
    void qualified() const &noexcept
    {
        run([] { logInfo(QStringLiteral("qualified")); });
    }
    // Calls the closure at once on the same thread, so the lines come out in the order of the
    // calls.
    static void run(const std::function<void()> &closure) { closure(); }
};

// A callable object's own operator() keeps its name.
struct Functor
{
    void operator()() const { logInfo(QStringLiteral("functor")); }
};

} // namespace closures

TEST_F(LoggerFiles, ALineFromAClosureNamesTheFunctionItWasWrittenIn)
{
    Logger logger(config());
    {
        // The block ends the panel's life before the flush, so the destructor's line is in the
        // file too, as the last one.
        closures::Panel panel(1);
        panel.configureUI();
        panel.templated(3);
        (void)(panel == panel);
        closures::Panel::withCallback({});
        panel.qualified();
        closures::Functor()();
    }
    logger.flush();
    QStringList places;
    // Reduces a line to its function and message, such as \"configureUI closure\". The function is
    // the text between the file name and the next space, and the storage line is skipped.
    for (const QString &text : readLines(logger.logFilePaths()->first()).mid(1))
        places.append(withoutTime(text).section(QStringLiteral("LoggerTest.cpp "), 1).section(QLatin1Char(' '), 0, 0)
                      + QLatin1Char(' ') + text.section(QStringLiteral(">>> "), 1));
    EXPECT_EQ(places, (QStringList{
                          "Panel constructor",
                          "configureUI direct",
                          "configureUI closure",
                          "configureUI nested, lazy",
                          "configureUI optional message",
                          "templated template",
                          "operator== operator",
                          "withCallback static",
                          "qualified qualified",
                          "operator() functor",
                          "~Panel destructor",
                      }));
}

// Feeds signatures as GCC spells them to the function that finds the name. It must cut at the
// outermost closure and then drop the return type, scopes, template arguments and parameters. The
// answer is empty if the text has no closure in it or the closure has no function around it.
TEST(LogClosureName, IsTheBareNameOfTheOutermostFunction)
{
    const QList<std::pair<const char *, const char *>> cases = {
        {"ns::Foo::configureUI()::<lambda()>", "configureUI"},
        {"void ns::Foo::bar(int) [with T = int]::<lambda()>", "bar"},
        {"ns::Foo::bar(const std::function<void(int)>&) const::<lambda()>::<lambda(int)>", "bar"},
        {"{anonymous}::helper()::<lambda()>", "helper"},
        {"ns::Foo<std::pair<int, int> >::get<int>(int)::<lambda()>", "get"},
        {"ns::Foo::operator()(int)::<lambda()>", "operator()"},
        {"ns::Foo::operator bool() const::<lambda()>", "operator bool"},
        {"<lambda()>", ""},
        {"void ns::Foo::configureUI()", ""},
        {"", ""},
    };
    for (const auto &[scope, name] : cases)
        EXPECT_EQ(logdetail::enclosingFunction(scope), std::string_view(name)) << scope;
}

TEST_F(LoggerFiles, QueuedLinesKeepTheirOwnCopyOfFileAndFunction)
{
    Logger logger(config());
    {
        std::string file = "/build/src/Gone.cpp";
        std::string function = "vanishing";
        logInfo(QStringLiteral("x"), file.c_str(), function.c_str(), 3);
        // A text of the same length overwrites the characters in place, so a record that held only
        // the pointers would now print z and y. The end of the block then frees both strings.
        file.assign(file.size(), 'z');
        function.assign(function.size(), 'y');
    }
    logger.flush();
    EXPECT_EQ(withoutTime(readLines(logger.logFilePaths()->first()).last()),
              QStringLiteral("[I] [Gone.cpp vanishing #3] >>> x"));
}

// An output other than the rolling file is handed each queued record's parts, not its line.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Record
    {
        std::string message, file, function;
        int line = 0;
        spdlog::level::level_enum level = spdlog::level::off;
    };
    // Filled under the lock of base_sink but read without it, so the tests look only after the
    // output has been detached.
    std::vector<Record> records;

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        // The payload is a view with a length and is valid only during this call, so it is copied.
        // A null file or function is stored as an empty string, since std::string cannot be made
        // from a null pointer.
        records.push_back({std::string(msg.payload.data(), msg.payload.size()),
                           msg.source.filename ? msg.source.filename : "",
                           msg.source.funcname ? msg.source.funcname : "", msg.source.line, msg.level});
    }
    void flush_() override {}
};

TEST(LogOutputs, AnAttachedOutputGetsEachQueuedRecordsMessageFileAndFunction)
{
    struct Case
    {
        QString message;
        const char *function;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), "first"},
        {QStringLiteral("ends with its own newline\n"), "second"},
        {QString(), "third"},
        {QStringLiteral("进入教室 🎓"), nullptr},
    };
    auto sink = std::make_shared<RecordingSink>();
    logdetail::Dispatcher::shared().attach({sink});
    for (const Case &c : cases)
        logWarning(c.message, "/src/deep/Place.cpp", c.function, 42);
    // There is no flush before this, so detaching must itself deliver the lines that are still
    // queued.
    logdetail::Dispatcher::shared().detach({sink});

    ASSERT_EQ(sink->records.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto &record = sink->records[index];
        // The text must arrive unchanged: a newline at its end is kept, and an empty message still
        // makes a record.
        EXPECT_EQ(record.message, cases[index].message.toStdString());
        EXPECT_EQ(record.file, "Place.cpp");
        // A null function and an empty one look the same to an output.
        EXPECT_EQ(record.function, cases[index].function ? cases[index].function : "");
        EXPECT_EQ(record.line, 42);
        EXPECT_EQ(record.level, spdlog::level::warn);
    }
}

// An output that logs an error line of its own from inside its write, on whichever thread is
// writing the queue at the time.
class EchoingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
{
protected:
    // Reacts to one text only, and m_inside stops it from answering a line that arrives while it
    // is still logging. The class uses null_mutex because base_sink holds its lock during this
    // call, and a real mutex would deadlock when the inner error comes back to this same output.
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (m_inside || std::string_view(msg.payload.data(), msg.payload.size()) != "trigger")
            return;
        m_inside = true;
        logError(QStringLiteral("from inside an output"));
        m_inside = false;
    }
    void flush_() override {}

private:
    bool m_inside = false;
};

// An error call normally waits until the queue is written. Made from inside an output, it would
// wait for the very write it is part of, so it has to return early and leave its line to be
// written next. A failure here shows as a hang.
TEST_F(LoggerFiles, AnOutputsOwnErrorLineDoesNotWaitForTheQueueItIsWriting)
{
    Logger logger(config());
    auto sink = std::make_shared<EchoingSink>();
    logdetail::Dispatcher::shared().attach({sink});
    logInfo(QStringLiteral("trigger"));
    // Waits for the queue: with nobody writing it, this thread writes it, output's line and all.
    logError(QStringLiteral("after"));
    logdetail::Dispatcher::shared().detach({sink});

    QStringList messages;
    for (const QString &line : readLines(logger.logFilePaths()->first()))
        messages.append(line.section(QStringLiteral(" >>> "), 1));
    // Only the end is compared, because the storage line comes first. The inner line stands before
    // \"after\", which proves that the last call waited for it as well.
    EXPECT_EQ(
        messages.mid(messages.size() - 3),
        QStringList({QStringLiteral("trigger"), QStringLiteral("from inside an output"), QStringLiteral("after")}));
}

TEST(LogOutputs, AnOutputGetsOnlyTheLinesLoggedSinceItWasAttached)
{
    auto earlier = std::make_shared<RecordingSink>();
    auto later = std::make_shared<RecordingSink>();
    logdetail::Dispatcher::shared().attach({earlier});
    logInfo(QStringLiteral("before"));
    // The first line may still be in the queue at this point, yet it must not reach the new
    // output.
    logdetail::Dispatcher::shared().attach({later});
    logInfo(QStringLiteral("after"));
    logdetail::Dispatcher::shared().detach({earlier, later});

    auto messages = [](const RecordingSink &sink) {
        std::vector<std::string> out;
        for (const auto &record : sink.records)
            out.push_back(record.message);
        return out;
    };
    EXPECT_EQ(messages(*earlier), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(messages(*later), std::vector<std::string>{"after"});
}

// Counts writes that arrive once its owner has said it is gone.
class WatchedSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // The counter belongs to the test and must outlive the output.
    explicit WatchedSink(std::atomic<int> *late) : m_late(late) {}
    // Set by the test after detach has returned; a write seen from then on is counted as late. It
    // is atomic because the writing may happen on another thread.
    std::atomic<bool> gone{false};
    std::atomic<int> written{0};

protected:
    void sink_it_(const spdlog::details::log_msg &) override
    {
        ++written;
        if (gone)
            ++*m_late;
    }
    void flush_() override {}

private:
    std::atomic<int> *m_late;
};

TEST(LogOutputs, NoLineReachesAnOutputOnceItsDetachHasReturned)
{
    // Other threads keep logging while outputs come and go, as a media engine's threads do while
    // a test's capture ends; an output's owner may free what it writes to once detach returns.
    std::atomic<int> ignored{0};
    // Stays attached for the whole test, so the logging threads have an output between rounds too.
    // Its gone flag is never set, so its own counter stays at zero.
    auto keeper = std::make_shared<WatchedSink>(&ignored);
    logdetail::Dispatcher::shared().attach({keeper});
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    // The index is captured by value, because the loop changes it while the threads run; stop is
    // shared by reference.
    for (int index = 0; index < 4; ++index)
        loggers.emplace_back([&stop, index] {
            while (!stop)
                logVerbose([&] { return QStringLiteral("busy %1").arg(index); });
        });
    std::atomic<int> late{0};
    // A late write depends on timing, so the race is tried up to 100 times and the loop ends at
    // the first one found.
    for (int round = 0; round < 100 && late == 0; ++round) {
        auto sink = std::make_shared<WatchedSink>(&late);
        logdetail::Dispatcher::shared().attach({sink});
        // Detached while the lines are reaching it.
        const bool reached = testsupport::waitUntil([&] { return sink->written > 0; });
        logdetail::Dispatcher::shared().detach({sink});
        // Must come after detach: a write during detach is allowed, and only one after its return
        // breaks the promise.
        sink->gone = true;
        EXPECT_TRUE(reached);
        // Leaves the loop and not the test, because the threads must still be stopped and joined;
        // destroying a running std::thread ends the process.
        if (!reached)
            break;
    }
    stop = true;
    for (std::thread &thread : loggers)
        thread.join();
    logdetail::Dispatcher::shared().detach({keeper});
    EXPECT_EQ(late, 0);
}

// A plain file stands where a parent folder is needed, so the folder cannot be created whatever
// rights the process has. Logging has to go on without a file, and an error call must not wait for
// an output that does not exist.
TEST_F(LoggerFiles, AFolderThatCannotBeMadeLosesOnlyTheFileOutput)
{
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoggerConfig c = config();
    c.folder = blocker.fileName() + QStringLiteral("/Logs");
    Logger logger(c);
    EXPECT_TRUE(logger.fileLogger()->currentLogFilePath().isEmpty());
    logInfo(QStringLiteral("nowhere to go"));
    logError(QStringLiteral("still returns"));
    logger.flush();
    // An empty list is expected, not an absent one.
    EXPECT_EQ(logger.logFilePaths(), QStringList());
}

// Four threads write 500 lines each, so with the storage line there are 2001. The set catches what
// a count would miss: a doubled or damaged message would leave fewer than 2000 different texts.
TEST_F(LoggerFiles, LinesFromManyThreadsAllArriveWhole)
{
    Logger logger(config());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int index = 0; index < 500; ++index)
                logInfo(QStringLiteral("thread %1 line %2").arg(t).arg(index));
        });
    }
    for (auto &thread : threads)
        thread.join();
    logger.flush();
    const QStringList lines = allLines(logger);
    ASSERT_EQ(lines.size(), 2001);
    QSet<QString> seen;
    for (const QString &text : lines.mid(1)) {
        ASSERT_TRUE(text.contains(QStringLiteral("[I] [LoggerTest.cpp TestBody #"))) << text.toStdString();
        seen.insert(text.section(QStringLiteral(">>> "), 1));
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST_F(LoggerFiles, RollsAtTwoMillionBytesIntoADistinctFileOfTheSameMinute)
{
    Logger logger(config());
    const QString first = logger.fileLogger()->currentLogFilePath();
    EXPECT_EQ(QFileInfo(first).fileName(), kAppId + QStringLiteral(" 2026-12-13 07-15.log"));

    const QString payload(1000, QLatin1Char('x'));
    // Each line is a little over 1000 bytes, so 2100 of them pass the limit of 2,000,000 once but
    // are far from passing it twice.
    for (int index = 0; index < 2100; ++index)
        logInfo(payload);
    logger.flush();

    const QStringList paths = *logger.logFilePaths();
    ASSERT_EQ(fileNames(paths), (QStringList{kAppId + QStringLiteral(" 2026-12-13 07-15 1.log"),
                                             kAppId + QStringLiteral(" 2026-12-13 07-15.log")}));
    const qint64 firstSize = QFileInfo(first).size();
    // One is added for the newline, which readLines removes.
    const qint64 lineSize = readLines(paths[0]).first().toUtf8().size() + 1;
    // The file closes after the line that reaches the limit, so it ends at or above 2,000,000
    // bytes but by less than one line.
    EXPECT_GE(firstSize, 2000000);
    EXPECT_LT(firstSize, 2000000 + lineSize);
    EXPECT_TRUE(isReadOnly(first));
    // The 2100 lines and one storage line: none is lost at the change of files, and the second
    // file does not start with a storage line of its own.
    EXPECT_EQ(readLines(first).size() + readLines(paths[0]).size(), 2101);

    // A third file in the same minute again gets a name of its own; closed files stay as they were.
    for (int index = 0; index < 2100; ++index)
        logInfo(payload);
    logger.flush();
    EXPECT_EQ(fileNames(*logger.logFilePaths()).first(), kAppId + QStringLiteral(" 2026-12-13 07-15 2.log"));
    EXPECT_EQ(QFileInfo(first).size(), firstSize);
    // A numbered name must also be recognized as a log file, or such files would drop out of the
    // listing and of the clean-up.
    EXPECT_TRUE(RollingFileSink::isLogFileName(kAppId + QStringLiteral(" 2026-12-13 07-15 2.log"), kAppId));
}

TEST_F(LoggerFiles, RollsWhenTheFileHasExistedForADay)
{
    Logger logger(config());
    const QString first = logger.fileLogger()->currentLogFilePath();
    // One second short of a day of 86400 seconds, so the file must still be in use.
    clock.advance(86399);
    logInfo(QStringLiteral("still today"));
    // Writes the line before the clock moves on, so that it cannot be judged by the later time.
    logger.flush();
    EXPECT_EQ(logger.logFilePaths()->size(), 1);
    // Now exactly 86400 seconds old: the limit itself already counts as too old.
    clock.advance(1);
    logInfo(QStringLiteral("next day"));
    logger.flush();
    const QStringList paths = *logger.logFilePaths();
    ASSERT_EQ(fileNames(paths), (QStringList{kAppId + QStringLiteral(" 2026-12-14 07-15.log"),
                                             kAppId + QStringLiteral(" 2026-12-13 07-15.log")}));
    EXPECT_TRUE(readLines(first).last().endsWith(QStringLiteral(">>> still today")));
    EXPECT_TRUE(readLines(paths[0]).last().endsWith(QStringLiteral(">>> next day")));
    EXPECT_TRUE(isReadOnly(first));
}

// Seven old files and the new one make eight, while seven are kept, so the file of 2026-12-01
// goes. The deletion happens when the Logger is made.
TEST_F(LoggerFiles, AnEighthFileDeletesTheOldestAndTheListIsNewestFirst)
{
    for (int day = 1; day <= 7; ++day)
        makeFile(kAppId + QStringLiteral(" 2026-12-0%1 00-00.log").arg(day), 100, true);
    // These three do not have this application's file names: they must neither count toward the
    // seven nor be deleted, although two of them are older than the rest.
    makeFile(QStringLiteral("notes.txt"), 10, false);
    makeFile(QStringLiteral("other.app 2026-11-01 00-00.log"), 10, true);
    makeFile(kAppId + QStringLiteral(" 2026-11-01 00-00.log.gz"), 10, true);

    Logger logger(config());
    const QStringList names = fileNames(*logger.logFilePaths());
    QStringList expected{kAppId + QStringLiteral(" 2026-12-13 07-15.log")};
    for (int day = 7; day >= 2; --day)
        expected.append(kAppId + QStringLiteral(" 2026-12-0%1 00-00.log").arg(day));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(logger.logFilePaths()->first(), logger.fileLogger()->currentLogFilePath());
    for (const QString &kept : {QStringLiteral("notes.txt"), QStringLiteral("other.app 2026-11-01 00-00.log"),
                                kAppId + QStringLiteral(" 2026-11-01 00-00.log.gz")})
        EXPECT_TRUE(QFile::exists(pathOf(kept))) << kept.toStdString();
}

TEST_F(LoggerFiles, FilesBeyondTheTotalSizeLimitAreDeleted)
{
    makeFile(kAppId + QStringLiteral(" 2026-12-07 00-00.log"), 400, true);
    makeFile(kAppId + QStringLiteral(" 2026-12-06 00-00.log"), 400, true);
    makeFile(kAppId + QStringLiteral(" 2026-12-05 00-00.log"), 400, true);
    makeFile(kAppId + QStringLiteral(" 2026-12-04 00-00.log"), 100, true);
    LoggerConfig c = config();
    // The total is counted from the newest file. Two old files make 800 bytes and fit beside the
    // new one; the third brings it to at least 1200 and goes. The 100-byte file is older still, so
    // it goes too, small as it is.
    c.logFilesDiskQuota = 1000;
    Logger logger(c);
    EXPECT_EQ(fileNames(*logger.logFilePaths()), (QStringList{kAppId + QStringLiteral(" 2026-12-13 07-15.log"),
                                                              kAppId + QStringLiteral(" 2026-12-07 00-00.log"),
                                                              kAppId + QStringLiteral(" 2026-12-06 00-00.log")}));
}

// Suffixes are compared as numbers, so 10 is newer than 2, although it would sort before it as
// text. A name without a suffix is the oldest of its minute.
TEST_F(LoggerFiles, NewestFileIsOrderedBySuffixWithinItsMinute)
{
    makeFile(kAppId + QStringLiteral(" 2026-12-13 07-10.log"), 10, true);
    makeFile(kAppId + QStringLiteral(" 2026-12-13 07-10 2.log"), 10, true);
    makeFile(kAppId + QStringLiteral(" 2026-12-13 07-10 10.log"), 10, true);
    // The new file falls in the same minute and gets 4, one more than the highest suffix there.
    // Taking the free plain name would make it look older than this file.
    makeFile(kAppId + QStringLiteral(" 2026-12-13 07-15 3.log"), 10, true);
    Logger logger(config());
    EXPECT_EQ(fileNames(*logger.logFilePaths()), (QStringList{kAppId + QStringLiteral(" 2026-12-13 07-15 4.log"),
                                                              kAppId + QStringLiteral(" 2026-12-13 07-15 3.log"),
                                                              kAppId + QStringLiteral(" 2026-12-13 07-10 10.log"),
                                                              kAppId + QStringLiteral(" 2026-12-13 07-10 2.log"),
                                                              kAppId + QStringLiteral(" 2026-12-13 07-10.log")}));
}

// Describes the file an earlier run left behind and whether the next Logger should add to it. It
// may do so only if the file is not closed, is less than a day old and is below the size limit.
struct StartCase
{
    const char *name;
    qint64 ageSeconds; // of the newest file when the second start happens
    qint64 size;
    bool closed;
    bool continued;
};

class LoggerSecondStart : public LoggerFiles, public ::testing::WithParamInterface<StartCase>
{};

TEST_P(LoggerSecondStart, ContinuesTheNewestFileOnlyWhileItIsOpenAndWithinBothLimits)
{
    const StartCase &c = GetParam();
    const QDateTime created = clock.now().addSecs(-c.ageSeconds);
    // Only the name carries the age, since the file is really made now, and the name drops the
    // seconds. An age of 86340 gives 07-16 of the day before, which read back is 86370 seconds and
    // still under a day; 86399 would give 07-15 and read back as 86430.
    const QString name =
        kAppId + QLatin1Char(' ') + created.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(".log");
    makeFile(name, c.size, c.closed);
    Logger logger(config());
    logger.flush();
    const QStringList paths = *logger.logFilePaths();
    if (c.continued) {
        ASSERT_EQ(paths.size(), 1);
        EXPECT_EQ(QFileInfo(paths[0]).fileName(), name);
        const QStringList lines = readLines(paths[0]);
        // The old bytes must still be at the start, which shows that the file was appended to and
        // not emptied.
        EXPECT_TRUE(lines.first().startsWith(QString(c.size, QLatin1Char('o'))));
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(">>> Log storage: ") + paths[0]));
    } else {
        ASSERT_EQ(paths.size(), 2);
        EXPECT_EQ(QFileInfo(paths[1]).fileName(), name);
        EXPECT_EQ(QFileInfo(paths[1]).size(), c.size);
        // A file that is not continued must be marked as closed, even if the earlier run had left
        // it open.
        EXPECT_TRUE(isReadOnly(paths[1]));
        EXPECT_EQ(readLines(paths[0]).size(), 1);
    }
}

// The sizes stand on both sides of the limit: 1,999,999 bytes are continued and 2,000,000 are not.
// The last case is small and new, so only its closed mark can stop it.
INSTANTIATE_TEST_SUITE_P(Cases, LoggerSecondStart,
                         ::testing::Values(StartCase{"anHourOldAndSmall", 3600, 100, false, true},
                                           StartCase{"almostADayOld", 86340, 100, false, true},
                                           StartCase{"justBelowTheSize", 600, 1999999, false, true},
                                           StartCase{"aDayOld", 86400, 100, false, false},
                                           StartCase{"atTheSize", 600, 2000000, false, false},
                                           StartCase{"closedBefore", 600, 100, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoggerFiles, SecondLoggerOnTheSameFolderContinuesTheFirstOnesFile)
{
    {
        // Destroyed at the end of the block, so the two loggers do not run at the same time.
        Logger first(config());
        logInfo(QStringLiteral("first run"));
    }
    clock.advance(3600);
    Logger second(config());
    second.flush();
    const QStringList paths = *second.logFilePaths();
    ASSERT_EQ(paths.size(), 1);
    const QStringList lines = readLines(paths[0]);
    // Storage line, first run, storage line: a continued file gets a new storage line at each
    // start.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(">>> first run")));
}

TEST(LogFileName, AcceptsOnlyThisApplicationsNames)
{
    // A suffix must be a number from 1 up without a leading zero, and the date and time must
    // exist, so month 13 and hour 25 are refused. The name with an X in place of the dot shows
    // that the id is compared literally and not as a pattern.
    struct Case
    {
        QString name;
        bool accepted;
    } cases[] = {
        {kAppId + " 2026-12-13 07-15.log", true},      {kAppId + " 2026-12-13 07-15 1.log", true},
        {kAppId + " 2026-12-13 07-15 12.log", true},   {kAppId + " 2026-12-13 07-15 0.log", false},
        {kAppId + " 2026-12-13 07-15 01.log", false},  {kAppId + " 2026-12-13 07-15 a.log", false},
        {kAppId + " 2026-13-13 07-15.log", false},     {kAppId + " 2026-12-13 25-15.log", false},
        {kAppId + " 2026-12-13 07-15.log.zip", false}, {kAppId + " 2026-12-13 07-15.txt", false},
        {kAppId + "2026-12-13 07-15.log", false},      {"comXpemvo.teacher 2026-12-13 07-15.log", false},
        {"other 2026-12-13 07-15.log", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RollingFileSink::isLogFileName(c.name, kAppId), c.accepted) << c.name.toStdString();
}

TEST_F(LoggerFiles, LogFolderIsCreatedWhenMissing)
{
    Logger logger(config());
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // Asking for the folder is enough to create it again, so a caller can open the path it gets.
    EXPECT_EQ(logger.logFolder(), folder());
    EXPECT_TRUE(QFileInfo(folder()).isDir());

    // Removed again while running: the next file is made in a new folder, under its plain name.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // A full day forces a new file, which is when the logger has to make the folder again.
    clock.advance(86400);
    logInfo(QStringLiteral("after clearing"));
    logger.flush();
    EXPECT_EQ(fileNames(*logger.logFilePaths()), QStringList{kAppId + QStringLiteral(" 2026-12-14 07-15.log")});
}

TEST(LoggerFolder, DefaultFolderFollowsTheTestModeDataLocation)
{
    // Without test mode the path would be the user's real data folder, so the test stops here.
    ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(data.contains(QStringLiteral("qttest")));
    EXPECT_EQ(Logger::defaultLogFolder(),
              data + QStringLiteral("/Logs/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

struct HeaderCase
{
    const char *name;
    HeaderInfo info;
    QStringList lines;
};

class LoggerHeader : public ::testing::TestWithParam<HeaderCase>
{};

TEST_P(LoggerHeader, GivesTheFiveLines)
{
    EXPECT_EQ(Logger::headerLines(GetParam().info), GetParam().lines);
}

// Memory is divided by 1024 three times and disk space by 1000 three times, and both drop the
// fraction: 17179869184 bytes give 16GB, 499963174912 give 499GB and one byte less than 3GB of
// memory gives 2GB. A disk value that is absent prints as 0GB.
INSTANTIATE_TEST_SUITE_P(
    Values, LoggerHeader,
    ::testing::Values(
        HeaderCase{"typical",
                   HeaderInfo{"1.2.3", "45", "MacBookPro15,1", "Debian GNU/Linux 12 (bookworm)", 17179869184ULL,
                              499963174912ULL, 12345678901ULL},
                   {"App Version: 1.2.3, Build: 45", "型号: MacBookPro15,1", "Mac os: Debian GNU/Linux 12 (bookworm)",
                    "内存: 16GB", "硬盘: 499GB, 可用: 12GB"}},
        HeaderCase{"smallMemoryAndNoDisk",
                   HeaderInfo{"1.0", "1", "None", "Linux", 900000000ULL, std::nullopt, std::nullopt},
                   {"App Version: 1.0, Build: 1", "型号: None", "Mac os: Linux", "内存: 0GB", "硬盘: 0GB, 可用: 0GB"}},
        HeaderCase{"onlyTotalDisk",
                   HeaderInfo{"", "", "", "", 1073741824ULL * 3 - 1, 1000000000ULL, std::nullopt},
                   {"App Version: , Build: ", "型号: ", "Mac os: ", "内存: 2GB", "硬盘: 1GB, 可用: 0GB"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoggerFiles, StartWritesTheHeaderAsInfoLines)
{
    Logger logger(config());
    const HeaderInfo info{"1.0.0", "7", "Model", "OS", 900000000ULL, std::nullopt, std::nullopt};
    logger.start(info);
    logger.flush();
    const QStringList lines = readLines(logger.logFilePaths()->first());
    // The storage line from the constructor and the five header lines.
    ASSERT_EQ(lines.size(), 6);
    const QStringList header = Logger::headerLines(info);
    for (int index = 0; index < 5; ++index) {
        EXPECT_TRUE(withoutTime(lines[index + 1]).startsWith(QStringLiteral("[I] [Logger.cpp start #")));
        EXPECT_TRUE(lines[index + 1].endsWith(QStringLiteral("] >>> ") + header[index]));
    }
}

TEST(LoggerHeaderInfo, CurrentReadsThisMachine)
{
    const HeaderInfo info = HeaderInfo::current();
    EXPECT_FALSE(info.version.isEmpty());
    EXPECT_FALSE(info.osVersion.isEmpty());
    EXPECT_GT(info.physicalMemory, 0u);
}

// --- Runs in a child process (this test program started again), so that the process can end. ---

QString childFolder()
{
    // Empty in a normal run, and set by runChild for the child. The LoggerChild tests use it to
    // skip themselves when they are not run as a child.
    return qEnvironmentVariable("PEMVO_LOGGER_CHILD_DIR");
}

// Leaves the exception handler as LoggerConfig has it by default, unlike the fixture; the test of
// an uncaught exception depends on it.
LoggerConfig childConfig()
{
    LoggerConfig c;
    c.folder = childFolder();
    c.appId = kAppId;
    c.console = false;
    return c;
}

TEST(LoggerChild, ErrorThenImmediateExit)
{
    if (childFolder().isEmpty())
        GTEST_SKIP() << "runs only as a child of LoggerProcess tests";
    // Never deleted, so no destructor can write the remaining lines and hide a failure of the
    // error call.
    [[maybe_unused]] static Logger *logger = new Logger(childConfig());
    for (int index = 0; index < 100; ++index)
        logInfo(QStringLiteral("queued %1").arg(index));
    logError(QStringLiteral("last words"));
    // Ends the process without exit handlers or destructors, so the file holds only what was
    // written before this point.
    _exit(0);
}

TEST(LoggerChild, UncaughtException)
{
    if (childFolder().isEmpty())
        GTEST_SKIP() << "runs only as a child of LoggerProcess tests";
    [[maybe_unused]] static Logger *logger = new Logger(childConfig());
    // Thrown on a thread of its own, because GoogleTest would catch an exception that leaves a
    // test body. Leaving a thread's function calls std::terminate, so the join does not return.
    std::thread([] { throw std::runtime_error("课堂崩溃 boom"); }).join();
}

TEST(LoggerChild, SharedLoggerIsMadeOnce)
{
    if (childFolder().isEmpty())
        GTEST_SKIP() << "runs only as a child of LoggerProcess tests";
    std::atomic<bool> go{false};
    std::vector<Logger *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Holds the threads back until every one has been started, so that their first calls
            // to shared() overlap as much as possible.
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes its own slot of a vector that already has its full size, so no
            // lock is needed.
            seen[t] = &Logger::shared();
        });
    }
    go = true;
    for (auto &thread : threads)
        thread.join();
    for (Logger *logger : seen)
        EXPECT_EQ(logger, seen.front());
    EXPECT_EQ(Logger::shared().logFolder(), Logger::defaultLogFolder());
    Logger::shared().flush();
}

TEST(LoggerChild, TeardownInOrderThenExit)
{
    if (childFolder().isEmpty())
        GTEST_SKIP() << "runs only as a child of LoggerProcess tests";
    [[maybe_unused]] static Logger *logger = new Logger(childConfig());
    // Makes a callback that logs its name when it is released; the names are string literals, so
    // the kept pointer stays valid.
    auto released = [](const char *name) { return [name] { logInfo(QStringLiteral("released ") + name); }; };
    // Added in an order that differs from the expected one, so the result can only come from the
    // stages. Within one stage the newest entry goes first.
    ProcessTeardown::add(ProcessTeardown::Services, released("services"));
    ProcessTeardown::add(ProcessTeardown::Gateway, released("gateway"));
    ProcessTeardown::add(ProcessTeardown::ClassroomFacades, released("older facade"));
    ProcessTeardown::add(ProcessTeardown::ClassroomFacades, released("newer facade"));
    ProcessTeardown::add(ProcessTeardown::NetworkManager, released("network"));
    // Copies released into the callback.
    ProcessTeardown::add(ProcessTeardown::DeviceTestFacade, [released] {
        released("device test")();
        // Made while the teardown runs: released in the same pass, at its own stage.
        ProcessTeardown::add(ProcessTeardown::MediaEngine, released("engine"));
    });
    ProcessTeardown::releaseAll();
    // The teardown has let go of the logger by now, yet a line logged later must still reach the
    // file.
    logInfo(QStringLiteral("after the teardown"));
    _exit(0); // no exit handlers: what is in the file was written by then
}

struct ChildResult
{
    QProcess::ExitStatus status;
    int code;
    QString errorOutput;
};

// Starts this same program with a filter for one LoggerChild test and passes the folder through
// the environment, which is otherwise a copy of this process's own. The child gets 60 seconds; its
// exit status, code and error output are returned for the caller to judge.
ChildResult runChild(const QString &test, const QString &folder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMVO_LOGGER_CHILD_DIR"), folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LoggerChild.") + test});
    EXPECT_TRUE(child.waitForFinished(60000));
    return {child.exitStatus(), child.exitCode(), QString::fromUtf8(child.readAllStandardError())};
}

QStringList childLines(const QString &folder)
{
    QStringList lines;
    // The names start with the same id and then the date, so files of different minutes come
    // oldest first.
    const auto entries = QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QString &name : entries)
        lines += readLines(folder + QLatin1Char('/') + name);
    return lines;
}

TEST(LoggerProcess, ErrorLineSurvivesAnImmediateExit)
{
    QTemporaryDir dir;
    const ChildResult result = runChild(QStringLiteral("ErrorThenImmediateExit"), dir.path());
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 0);
    const QStringList lines = childLines(dir.path());
    // The storage line, 100 queued lines and the error, so index 100 holds \"queued 99\".
    ASSERT_EQ(lines.size(), 102) << result.errorOutput.toStdString();
    EXPECT_TRUE(lines[100].endsWith(QStringLiteral(">>> queued 99")));
    EXPECT_TRUE(withoutTime(lines[101]).startsWith(QStringLiteral("[E] [LoggerTest.cpp TestBody #")));
    EXPECT_TRUE(lines[101].endsWith(QStringLiteral("] >>> last words")));
}

TEST(LoggerProcess, UncaughtExceptionIsLoggedWithItsCallStack)
{
    QTemporaryDir dir;
    const ChildResult result = runChild(QStringLiteral("UncaughtException"), dir.path());
    // The handler logs the exception but must not swallow it: the process still has to end as a
    // crash.
    EXPECT_EQ(result.status, QProcess::CrashExit);
    const QStringList lines = childLines(dir.path());
    // The storage line, the exception's text and its call stack, which is written as one line.
    ASSERT_EQ(lines.size(), 3) << result.errorOutput.toStdString();
    EXPECT_TRUE(withoutTime(lines[1]).startsWith(QStringLiteral("[E] [Logger.cpp logUncaughtException #")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] >>> 课堂崩溃 boom")));
    const QString stack = lines[2].section(QStringLiteral("] >>> "), 1);
    EXPECT_TRUE(withoutTime(lines[2]).startsWith(QStringLiteral("[E] [Logger.cpp logUncaughtException #")));
    // The stack is a list of quoted entries in square brackets; the separator checked below proves
    // that it has at least two.
    EXPECT_TRUE(stack.startsWith(QStringLiteral("[\""))) << stack.toStdString();
    EXPECT_TRUE(stack.endsWith(QStringLiteral("\"]")));
    EXPECT_TRUE(stack.contains(QStringLiteral("\", \"")));
}

TEST(LoggerProcess, TeardownReleasesByStageAndTheLoggerLastYetLaterLinesStillReachTheFile)
{
    QTemporaryDir dir;
    const ChildResult result = runChild(QStringLiteral("TeardownInOrderThenExit"), dir.path());
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 0) << result.errorOutput.toStdString();
    QStringList messages;
    for (const QString &line : childLines(dir.path()))
        messages << line.section(QStringLiteral("] >>> "), 1);
    // The engine was added only during the device test's release, yet it comes after the gateway
    // and before the services, at its own stage.
    EXPECT_EQ(messages.mid(1),
              (QStringList{"released device test", "released newer facade", "released older facade", "released gateway",
                           "released engine", "released services", "released network", "after the teardown"}))
        << result.errorOutput.toStdString();
}

TEST(LoggerProcess, SharedLoggerIsMadeOnceAcrossThreads)
{
    QTemporaryDir dir;
    const ChildResult result = runChild(QStringLiteral("SharedLoggerIsMadeOnce"), dir.path());
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 0) << result.errorOutput.toStdString();
    // Counted in the error output and not in a file, because the shared logger writes to the
    // default folder, where lines of earlier runs may already be. The exit code above covers the
    // pointer checks made inside the child.
    EXPECT_EQ(result.errorOutput.count(QStringLiteral("] >>> Log storage: ")), 1) << result.errorOutput.toStdString();
}

} // namespace
