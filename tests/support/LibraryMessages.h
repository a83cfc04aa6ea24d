#pragma once
// GLib's warnings and criticals (GStreamer's and GObject's among them) are findings: a pipeline
// freed while it runs says so only there ("Trying to dispose element ... but it is in PLAYING").
// The test main counts every one the process prints, names the test it came in, and fails the
// program for it, even when it comes after the last test (the process-wide objects' teardown).

#include <QString>
#include <QStringList>

namespace testsupport {

// Installs the count (once, before any library can log) and a listener that prints, after each
// test, what came during it.
void installLibraryMessageCount();
// What came so far, each line "test: domain-LEVEL (thread NAME): message".
QStringList libraryMessages();

// While it lives, a message of `domain` with exactly `text` is a known fault of a library, said
// with its reason in the test, and not counted: at most `atMost` times (any number when negative).
class KnownLibraryMessage
{
public:
    KnownLibraryMessage(const QString &domain, const QString &text, int atMost = -1);
    ~KnownLibraryMessage();
    KnownLibraryMessage(const KnownLibraryMessage &) = delete;
    KnownLibraryMessage &operator=(const KnownLibraryMessage &) = delete;
    // How many came while it lived.
    int seen() const;

private:
    QString m_key;
};

// Our pipelines' bus warnings and errors are counted the same way, beside GLib's: each fails the
// program unless the test that causes it expects it. The test main hands them to the count.
void countPipelineMessage(const QString &pipeline, bool error, const QString &element, const QString &text);
// What came so far, each line "test: media pipeline NAME warning|error from ELEMENT: MESSAGE".
QStringList pipelineMessages();

// While it lives, a pipeline's bus message whose "NAME warning|error from ELEMENT: MESSAGE" matches
// `pattern` whole is one the test causes on purpose (unplugs a device, stops the server, feeds a
// file that cannot decode), for `reason`, and not counted: at most `atMost` times, which the test
// bounds by what it causes (a fault that repeats the message shows).
class ExpectedPipelineMessage
{
public:
    ExpectedPipelineMessage(const QString &pattern, const QString &reason, int atMost);
    ~ExpectedPipelineMessage();
    ExpectedPipelineMessage(const ExpectedPipelineMessage &) = delete;
    ExpectedPipelineMessage &operator=(const ExpectedPipelineMessage &) = delete;
    // How many came while it lived.
    int seen() const;

private:
    int m_id;
};

// Whether this test process runs without a sound server: started so (PEMVO_TEST_WITHOUT_SOUND_SERVER),
// when the test main points PulseAudio at no server, keeping the one it had for the programs the
// tests start (kept in PEMVO_TEST_CHILD_PULSE_SERVER), so that only this process goes without; or
// started where no server answered the test main (noSoundServerFound).
bool withoutSoundServer();
// Called by the test main, before any test, when no sound server answered it.
void noSoundServerFound();
// Called first thing in main, while the process has one thread: the environment is changed here
// only.
void takeAwaySoundServerIfAsked();

} // namespace testsupport
