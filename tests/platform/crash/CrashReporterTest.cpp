/*
 * The shared reporter is checked at both ends of its work: what a fatal signal leaves on disk, and
 * what becomes of a waiting report when the endpoint is not HTTP. The crash happens in a forked
 * child, so the signal ends only that process and the parent reads the report from the common
 * folder.
 */
#include "platform/crash/CrashReporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(CrashReporter, AFatalSignalLeavesAReportWithSignalAndBacktrace)
{
    QTemporaryDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashReporter::shared().setCrashFolder(dir.path());
        CrashReporter::shared().setAutomaticSubmission(false);
        CrashReporter::shared().start();
        std::raise(SIGSEGV);
        // _exit would skip the child's destructors, leaving the folder to the parent, and its
        // status 0 would fail the WIFSIGNALED check.
        _exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const QStringList reports = QDir(dir.path()).entryList({"crash-*.txt"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile file(QDir(dir.path()).filePath(reports.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();
    EXPECT_TRUE(report.startsWith("signal 11\n")) << report.constData();
    EXPECT_TRUE(report.contains("backtrace:\n"));
    // The signal and backtrace headings take two line ends, so at least three more must follow.
    EXPECT_GT(report.count('\n'), 4);
}

TEST(CrashReporter, NothingIsSentWithoutAnHttpEndpoint)
{
    QTemporaryDir dir;
    CrashReporter &reporter = CrashReporter::shared();
    reporter.setCrashFolder(dir.path());
    QFile report(QDir(dir.path()).filePath("crash-1.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("signal 6\n");
    report.close();

    for (const QUrl &endpoint : {QUrl(), QUrl("file:///etc/passwd"), QUrl("ftp://127.0.0.1/x")}) {
        reporter.configure("0123456789abcdef0123456789abcdef", endpoint);
        // -1 tells a callback that did not run before sendPendingReports returned from one that
        // reported 0.
        int sent = -1;
        reporter.sendPendingReports([&](int s, int) { sent = s; });
        EXPECT_EQ(sent, 0) << endpoint.toString().toStdString();
        EXPECT_TRUE(QFile::exists(report.fileName()));
    }
}
