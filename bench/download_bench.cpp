// Download throughput on loopback: 20 files of 5 MB from the sample service, fetched one after
// another by the application's HTTP stack and, in the same run, by curl. Prints both throughputs and
// their ratio.
#include "SampleService.h"
#include "general/http/SynchDownloadService.h"
#include "general/utils/ProcessTeardown.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int fileCount = 20;
constexpr qsizetype fileSize = 5 * 1024 * 1024;

struct Setup
{
    std::unique_ptr<SampleService> service;
    QList<QUrl> urls;
    std::unique_ptr<QTemporaryDir> folder;
};

// Owned by main, so that its widgets and Qt objects go before the process's singletons and the
// application object (never in static storage).
Setup *g_setup = nullptr;

Setup &setup()
{
    return *g_setup;
}

QStringList destinations(const QString &subfolder)
{
    QDir dir(setup().folder->path());
    dir.mkpath(subfolder);
    QStringList paths;
    for (int i = 0; i < fileCount; ++i)
        paths.append(dir.filePath(QStringLiteral("%1/file_%2.bin").arg(subfolder).arg(i, 2, 10, QChar('0'))));
    return paths;
}

void removeAll(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

qint64 totalSize(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths)
        total += QFileInfo(path).size();
    return total;
}

// The application-side fetch: the sequential download of the HTTP layer, every URL into the
// file at the same position, one after another. Returns false when a file fails.
bool fetchSequentially(const QList<QUrl> &urls, const QStringList &paths)
{
    QStringList files;
    for (const QUrl &url : urls)
        files.append(url.toString());
    SynchDownloadService service;
    QEventLoop loop;
    bool finished = false;
    bool ok = false;
    service.downloadFiles(files, paths, {},
                          [&](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                              const std::optional<HttpError> &error) {
                              finished = true;
                              ok = !error;
                              loop.quit();
                          });
    if (!finished)
        loop.exec();
    return ok;
}

bool fetchWithCurl(const QList<QUrl> &urls, const QStringList &paths)
{
    QStringList arguments{"--silent", "--show-error", "--fail"};
    for (qsizetype i = 0; i < urls.size(); ++i)
        arguments << "--output" << paths.at(i) << urls.at(i).toString();
    QProcess curl;
    curl.start("curl", arguments);
    if (!curl.waitForFinished(120000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Throughput
{
    double best = 0; // MB/s of the fastest run: the machine may be busy with other work
};
Throughput clientThroughput;
Throughput curlThroughput;

void run(benchmark::State &state, bool (*fetch)(const QList<QUrl> &, const QStringList &), const QString &name,
         Throughput &record)
{
    const QStringList paths = destinations(name);
    for (auto _ : state) {
        state.PauseTiming();
        removeAll(paths);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!fetch(setup().urls, paths)) {
            state.SkipWithError("a download failed");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        if (totalSize(paths) != qint64(fileCount) * fileSize) {
            state.SkipWithError("downloaded files have the wrong size");
            return;
        }
        record.best = std::max(record.best, double(fileCount) * fileSize / (1024.0 * 1024.0) / seconds);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileCount * fileSize);
}

void BM_SequentialDownload(benchmark::State &state)
{
    run(state, fetchSequentially, "client", clientThroughput);
}

void BM_CurlDownload(benchmark::State &state)
{
    run(state, fetchWithCurl, "curl", curlThroughput);
}

BENCHMARK(BM_SequentialDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    benchmark::Initialize(&argc, argv);

    Setup s;
    g_setup = &s;
    s.folder = std::make_unique<QTemporaryDir>();
    s.service = std::make_unique<SampleService>();
    if (!s.folder->isValid() || !s.service->listen()) {
        std::fprintf(stderr, "cannot set up the sample service or the temporary folder\n");
        return 1;
    }
    QRandomGenerator random(20); // fixed seed: the same bytes every run
    for (int i = 0; i < fileCount; ++i) {
        QByteArray data(fileSize, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / qsizetype(sizeof(quint32)));
        const QString path = QStringLiteral("/bench/file_%1.bin").arg(i, 2, 10, QChar('0'));
        s.service->addFile(path, data);
        s.urls.append(QUrl(s.service->baseUrl().toString() + path));
    }
    if (QStandardPaths::findExecutable("curl").isEmpty()) {
        std::fprintf(stderr, "curl is not installed\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::fflush(stdout);
    if (clientThroughput.best > 0 && curlThroughput.best > 0) {
        std::printf("\n%d files of %lld MB, fastest of 5 runs each:\n", fileCount,
                    (long long)(fileSize / (1024 * 1024)));
        std::printf("  sequential download : %8.1f MB/s\n", clientThroughput.best);
        std::printf("  curl                : %8.1f MB/s\n", curlThroughput.best);
        std::printf("  ratio (download/curl): %.2f\n", clientThroughput.best / curlThroughput.best);
    }
    s.service.reset();
    return 0;
}
