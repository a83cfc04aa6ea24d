// Runs the sample service standalone: pemvo-sample-service [--host 127.0.0.1] [--port 8088] [--data DIR]
#include "SampleService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Checks the options before the server starts. The exit code is 2 for a bad value and 1 if
// listening fails; otherwise it is the event loop's result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pemvo-sample-service");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local sample service of the tutoring API: sample answers, courseware "
                                     "files and a record of every request.");
    parser.addHelpOption();
    const QCommandLineOption hostOption("host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption portOption("port", "Port to listen on (default 8088; 0 picks a free one).", "port",
                                        "8088");
    const QCommandLineOption dataOption("data", "Sample data folder.", "dir", SampleService::defaultDataDir());
    const QCommandLineOption clockOption("clock",
                                         "Answer as if the local time today were HH:mm (same slot states "
                                         "on every run).",
                                         "HH:mm");
    const QCommandLineOption emptyDayOption("empty-day", "Timetable day N (0: the requested day) has no slots.", "N");
    parser.addOptions({hostOption, portOption, dataOption, clockOption, emptyDayOption});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // that were parsed.
    parser.process(app);

    QTextStream err(stderr);
    QHostAddress address;
    // Takes numeric addresses only; a name such as "localhost" is refused.
    if (!address.setAddress(parser.value(hostOption))) {
        err << "pemvo-sample-service: not an address: " << parser.value(hostOption) << Qt::endl;
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper limit matters because of the cast to quint16 below, which would turn 70000 into
    // 4464.
    if (!ok || port > 65535) {
        err << "pemvo-sample-service: not a port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    const QString dataDir = parser.value(dataOption);
    if (!QDir(dataDir).exists()) {
        err << "pemvo-sample-service: no data folder at " << dataDir << Qt::endl;
        return 2;
    }

    // Declared after app, so its destructor stops the server's thread while app still exists.
    SampleService service(dataDir);
    if (parser.isSet(clockOption)) {
        const QTime clock = QTime::fromString(parser.value(clockOption), "HH:mm");
        if (!clock.isValid()) {
            err << "pemvo-sample-service: not a clock time (HH:mm): " << parser.value(clockOption) << Qt::endl;
            return 2;
        }
        service.setFixedClock(clock);
    }
    if (parser.isSet(emptyDayOption)) {
        const int day = parser.value(emptyDayOption).toInt(&ok);
        // toInt() gives 0 for text that isn't a number, and 0 is a valid day, so ok has to be
        // checked as well.
        if (!ok || day < 0) {
            err << "pemvo-sample-service: not a day number: " << parser.value(emptyDayOption) << Qt::endl;
            return 2;
        }
        service.setEmptyDay(day);
    }
    if (!service.listen(address, quint16(port))) {
        err << "pemvo-sample-service: cannot listen on " << address.toString() << ':' << port << Qt::endl;
        return 1;
    }
    // Connecting after listen() loses no request: the signal is queued to this thread, which
    // handles it only once exec() runs.
    QObject::connect(&service, &SampleService::requestReceived, &app, [](const RecordedRequest &request) {
        QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
    });
    // Comes after listen(), so with --port 0 it shows the port really in use. Qt::endl flushes, so
    // a program reading through a pipe gets the address at once.
    QTextStream(stdout) << service.baseUrl().toString() << Qt::endl;
    return app.exec();
}
