/*
 * Keeps two lists of findings for the test program, one of GLib warnings and criticals and one of
 * pipeline bus messages, each line starting with the test that was running. A message first meets
 * the entries that tests have registered: a match with room left raises that entry's count,
 * anything else joins its list. One mutex guards both lists and both tables, since messages can
 * come from library threads. The lists are not emptied here, so the listener's printout after a
 * test leaves them whole for a later check.
 */
#include "support/LibraryMessages.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace testsupport {

namespace {

constexpr const char *kWithoutSoundServer = "PEMVO_TEST_WITHOUT_SOUND_SERVER";

// Not recursive: code holding it must not call libraryMessages() or pipelineMessages(), which take
// it themselves, nor log a GLib warning, which would come back through countingWriter.
std::mutex &lock()
{
    static std::mutex mutex;
    return mutex;
}

QStringList &messages()
{
    static QStringList list;
    return list;
}

// A known message ("domain: text"): on which library thread only, by its name (any when empty),
// how many may come (any number when negative), and how many came.
struct Known
{
    QByteArray thread;
    int atMost = -1;
    int seen = 0;
};

QMap<QString, Known> &known()
{
    static QMap<QString, Known> map;
    return map;
}

// Linux thread names have at most 15 characters and a terminator, which "rtpsession-rtcp" fills
// exactly. On failure the name is empty and matches only entries that name no thread.
QByteArray threadName()
{
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof name) == 0 ? QByteArray(name) : QByteArray();
}

QString currentTest()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name())
                : QStringLiteral("(outside a test)");
}

GLogWriterOutput countingWriter(GLogLevelFlags level, const GLogField *fields, gsize count, gpointer)
{
    // Other levels skip the count and go straight to GLib's default writer.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        QString domain, text;
        for (gsize i = 0; i < count; ++i) {
            // A negative length marks a null-terminated string; otherwise the field is that many
            // bytes and may lack a terminator.
            const QString value = fields[i].length < 0 ? QString::fromUtf8(static_cast<const char *>(fields[i].value))
                                                       : QString::fromUtf8(static_cast<const char *>(fields[i].value),
                                                                           qsizetype(fields[i].length));
            // Whitespace runs in the text become single spaces, so a known message must be
            // registered in that form to match.
            if (qstrcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                domain = value;
            else if (qstrcmp(fields[i].key, "MESSAGE") == 0)
                text = value.simplified();
        }
        const char *name = (level & G_LOG_LEVEL_WARNING) ? "WARNING" : "CRITICAL";
        const QString line =
            QStringLiteral("%1: %2-%3 (thread %4): %5")
                .arg(currentTest(), domain, QLatin1String(name), QString::fromUtf8(threadName()), text);
        const std::lock_guard<std::mutex> guard(lock());
        // The key must equal the whole "domain: text". With atMost 2, the first two messages raise
        // seen to 2 and the third is listed.
        const auto isKnown = known().find(domain + QStringLiteral(": ") + text);
        if (isKnown != known().end() && (isKnown->thread.isEmpty() || isKnown->thread == threadName())
            && (isKnown->atMost < 0 || isKnown->seen < isKnown->atMost))
            ++isKnown->seen;
        else
            messages().append(line);
    }
    // Known messages are passed on too; they are only left out of the list. The lock is already
    // released here.
    return g_log_writer_default(level, fields, count, nullptr);
}

QStringList &pipelineList()
{
    static QStringList list;
    return list;
}

// A pipeline message a test expects: the pattern its line matches whole, why it comes, how many
// may come and how many came.
struct ExpectedPipeline
{
    QRegularExpression pattern;
    QString reason;
    int atMost = 0;
    int seen = 0;
};

// Keyed by an increasing id, so a walk meets the oldest expectation first.
QMap<int, ExpectedPipeline> &expectedPipeline()
{
    static QMap<int, ExpectedPipeline> map;
    return map;
}

class Listener : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        // The closing colon keeps "Suite.load" from also picking up the lines of
        // "Suite.loadTwice".
        const QString prefix = QString::fromUtf8(test.test_suite_name()) + QLatin1Char('.')
                               + QString::fromUtf8(test.name()) + QStringLiteral(": ");
        const QStringList seen = libraryMessages().filter(prefix);
        if (!seen.isEmpty())
            std::fprintf(stderr, "[ LIBRARY  ] %d warning(s) or critical(s) during this test fail the program:\n%s\n",
                         int(seen.size()), qPrintable(seen.join(QLatin1Char('\n'))));
        const QStringList posted = pipelineMessages().filter(prefix);
        if (!posted.isEmpty())
            std::fprintf(stderr, "[ PIPELINE ] %d bus warning(s) or error(s) during this test fail the program:\n%s\n",
                         int(posted.size()), qPrintable(posted.join(QLatin1Char('\n'))));
    }
};

} // namespace

void installLibraryMessageCount()
{
    // GStreamer 1.22's RTP session walks its table of sources on its RTCP thread while a streaming
    // thread adds one (caught in gdb: thread "rtpsession-rtcp", libgstrtpmanager, no frame of
    // ours); GLib stops that walk for the round. A fault of the library's own, known by its thread.
    known().insert(QStringLiteral("GLib: g_hash_table_foreach: assertion 'version == hash_table->version' failed"),
                   Known{"rtpsession-rtcp"});
    // GLib takes a writer only once per process. gtest owns the listener appended next and deletes
    // it.
    g_log_set_writer_func(countingWriter, nullptr, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

QStringList libraryMessages()
{
    const std::lock_guard<std::mutex> guard(lock());
    return messages();
}

// The entry is keyed by domain and text, so only one object for the same pair should live at a
// time.
KnownLibraryMessage::KnownLibraryMessage(const QString &domain, const QString &text, int atMost)
    : m_key(domain + QStringLiteral(": ") + text)
{
    Known entry;
    entry.atMost = atMost;
    const std::lock_guard<std::mutex> guard(lock());
    known().insert(m_key, entry);
}

KnownLibraryMessage::~KnownLibraryMessage()
{
    const std::lock_guard<std::mutex> guard(lock());
    known().remove(m_key);
}

int KnownLibraryMessage::seen() const
{
    const std::lock_guard<std::mutex> guard(lock());
    return known().value(m_key).seen;
}

// Expectations are tried oldest first, and a full one adds a note and lets the search go on. With
// two matching entries of atMost 1, the first message counts for the older, the second for the
// newer, and the third is listed with both notes.
void countPipelineMessage(const QString &pipeline, bool error, const QString &element, const QString &text)
{
    const QString what = QStringLiteral("%1 %2 from %3: %4")
                             .arg(pipeline, error ? QStringLiteral("error") : QStringLiteral("warning"), element, text);
    QString line = QStringLiteral("%1: media pipeline %2").arg(currentTest(), what);
    const std::lock_guard<std::mutex> guard(lock());
    for (ExpectedPipeline &expected : expectedPipeline()) {
        if (!expected.pattern.match(what).hasMatch())
            continue;
        if (expected.seen < expected.atMost) {
            ++expected.seen;
            return;
        }
        line += QStringLiteral(" (beyond the %1 expected: %2)").arg(expected.atMost).arg(expected.reason);
    }
    pipelineList().append(line);
}

QStringList pipelineMessages()
{
    const std::lock_guard<std::mutex> guard(lock());
    return pipelineList();
}

ExpectedPipelineMessage::ExpectedPipelineMessage(const QString &pattern, const QString &reason, int atMost)
{
    static int lastId = 0;
    // Anchoring makes the pattern cover the whole of "NAME warning|error from ELEMENT: MESSAGE",
    // not just a part of it.
    ExpectedPipeline entry{QRegularExpression(QRegularExpression::anchoredPattern(pattern)), reason, atMost};
    const std::lock_guard<std::mutex> guard(lock());
    // Ids are never reused, so two expectations with the same pattern keep separate counts.
    m_id = ++lastId;
    expectedPipeline().insert(m_id, entry);
}

// From here on a matching message is a finding again. Those absorbed are reported with their
// reason, so they still show in the output.
ExpectedPipelineMessage::~ExpectedPipelineMessage()
{
    const std::lock_guard<std::mutex> guard(lock());
    const ExpectedPipeline entry = expectedPipeline().take(m_id);
    if (entry.seen > 0)
        std::fprintf(stderr, "[ PIPELINE ] %d expected bus message(s) (%s): %s\n", entry.seen,
                     qPrintable(entry.pattern.pattern()), qPrintable(entry.reason));
}

int ExpectedPipelineMessage::seen() const
{
    const std::lock_guard<std::mutex> guard(lock());
    return expectedPipeline().value(m_id).seen;
}

namespace {

// Set before any test, read by the tests: no lock needed once they run.
bool foundNoSoundServer = false;

} // namespace

// The variable counts as soon as it is set, even to an empty value.
bool withoutSoundServer()
{
    return foundNoSoundServer || qEnvironmentVariableIsSet(kWithoutSoundServer);
}

// Changes only the answer of withoutSoundServer(); the environment stays as it is.
void noSoundServerFound()
{
    foundNoSoundServer = true;
}

void takeAwaySoundServerIfAsked()
{
    if (!withoutSoundServer())
        return;
    // Saved before PULSE_SERVER is overwritten below; an unset one is kept as an empty value.
    if (const char *server = std::getenv("PULSE_SERVER"))
        ::setenv("PEMVO_TEST_CHILD_PULSE_SERVER", server, 1);
    else
        ::setenv("PEMVO_TEST_CHILD_PULSE_SERVER", "", 1);
    // A socket in a folder that does not exist: the connection is refused at once.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pemvo-no-sound-server", 1);
}

} // namespace testsupport
