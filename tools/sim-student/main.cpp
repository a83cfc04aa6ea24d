// pemvo-sim-student: a sample lesson's student joining its class, so that a teacher trying the
// classroom by hand sees someone arrive.
//
//   pemvo-sim-student [--api URL] [--broker URL] [--lesson ID] [--say TEXT] [--student N]
//
// Without --lesson it takes today's next lesson with a student from the sample service's timetable
// (the one the README opens). It prints every event it receives, one a line. Lines typed on
// standard input are commands:
//   chat TEXT    a chat message to the class        reward       a reward for the student itself
//   zoom UID     enlarge UID's video for everyone    unzoom UID   end it
//   media UID    what arrives of UID's picture and sound
//   leave        leave the class and quit            (the student stays after end of input)

#include "general/utils/ProcessTeardown.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "support/SimulatedStudent.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The "data" of one answer of the sample service, or nothing.
std::optional<QJsonValue> fetch(QNetworkAccessManager &network, const QString &api, const QString &path,
                                const QUrlQuery &query)
{
    QUrl url(api + path);
    url.setQuery(query);
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    const QJsonObject envelope = QJsonDocument::fromJson(body).object();
    if (envelope.value(QStringLiteral("errorCode")).toInt() != 200) {
        out() << "no answer from " << url.toString() << ": " << envelope.value(QStringLiteral("errorMsg")).toString()
              << Qt::endl;
        return std::nullopt;
    }
    return envelope.value(QStringLiteral("data"));
}

// Today's next lesson with students: the first one still to start, else the first not yet over.
QString nextLessonId(QNetworkAccessManager &network, const QString &api)
{
    const qint64 dayStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    const auto days = fetch(
        network, api, QStringLiteral("/PcTeacher/getScheduleByDay"),
        QUrlQuery{{QStringLiteral("date"), QString::number(dayStart)}, {QStringLiteral("days"), QStringLiteral("1")}});
    if (!days)
        return {};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QString best;
    qint64 bestBegin = 0;
    bool bestUpcoming = false;
    for (const QJsonValue &day : days->toArray()) {
        for (const QJsonValue &value : day.toObject().value(QStringLiteral("data")).toArray()) {
            const QJsonObject slot = value.toObject();
            if (slot.value(QStringLiteral("students")).toArray().isEmpty())
                continue;
            const qint64 begin = slot.value(QStringLiteral("begin_time")).toString().toLongLong();
            const qint64 minutes = slot.value(QStringLiteral("class_time")).toString().toLongLong();
            if (begin + minutes * 60 <= now)
                continue;
            const bool upcoming = begin >= now;
            if (best.isEmpty() || (upcoming && !bestUpcoming) || (upcoming == bestUpcoming && begin < bestBegin)) {
                best = slot.value(QStringLiteral("class_id")).toVariant().toString();
                bestBegin = begin;
                bestUpcoming = upcoming;
            }
        }
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    // The student shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    QCoreApplication::setApplicationName(QStringLiteral("pemvo-sim-student"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A sample lesson's student joining its class."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("api"), QStringLiteral("The sample service."), QStringLiteral("url"),
                      qEnvironmentVariable("PEMVO_API_URL", QStringLiteral("http://127.0.0.1:8088"))});
    parser.addOption({QStringLiteral("broker"), QStringLiteral("The broker."), QStringLiteral("url"),
                      qEnvironmentVariable("PEMVO_BROKER_URL", QStringLiteral("mqtt://127.0.0.1:1883"))});
    parser.addOption({QStringLiteral("lesson"), QStringLiteral("The lesson id (default: today's next lesson)."),
                      QStringLiteral("id")});
    parser.addOption({QStringLiteral("student"), QStringLiteral("Which of the lesson's students (from 0)."),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption(
        {QStringLiteral("say"), QStringLiteral("A chat message sent once in the class."), QStringLiteral("text")});
    parser.process(app);

    const QString api = parser.value(QStringLiteral("api"));
    QNetworkAccessManager network;
    QString lessonId = parser.value(QStringLiteral("lesson"));
    if (lessonId.isEmpty())
        lessonId = nextLessonId(network, api);
    if (lessonId.isEmpty()) {
        out() << "no lesson with a student today at " << api << Qt::endl;
        return 1;
    }
    const auto record =
        fetch(network, api, QStringLiteral("/PcTeacher/getClassInfo"), QUrlQuery{{QStringLiteral("cid"), lessonId}});
    if (!record)
        return 1;
    const ScheduleLesson lesson(*record);
    const auto identity =
        testsupport::SimulatedStudent::Identity::fromLesson(lesson, parser.value(QStringLiteral("student")).toInt());
    if (!identity) {
        out() << "lesson " << lessonId << " has no such student with a decimal sid and a signalling key" << Qt::endl;
        return 1;
    }

    testsupport::SimulatedStudent student(*identity, parser.value(QStringLiteral("broker")));
    out() << "student " << identity->nickname << " (" << identity->sid << ") joins lesson " << lessonId << Qt::endl;
    const QString say = parser.value(QStringLiteral("say"));
    QObject::connect(&student, &testsupport::SimulatedStudent::eventRecorded, &app, [&](const QString &event) {
        out() << event << Qt::endl;
        if (event == QLatin1String("channelJoined") && !say.isEmpty())
            QTimer::singleShot(1000, &student, [&] { student.im()->sendPlainMessage(say); });
    });

    auto leave = [&] {
        student.leave();
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            // No more commands (input closed or not a terminal): stay in the class.
            input.setEnabled(false);
            return;
        }
        const QString line = QString::fromUtf8(buffer).trimmed();
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("chat"))
            student.im()->sendPlainMessage(rest);
        else if (command == QLatin1String("reward"))
            student.im()->sendEncourageMessage(identity->sid);
        else if (command == QLatin1String("zoom"))
            student.im()->sendHighlightUserMessage(rest);
        else if (command == QLatin1String("unzoom"))
            student.im()->sendUnHighlightUserMessage(rest);
        else if (command == QLatin1String("media"))
            out() << student.mediaReport(rest.toULongLong()) << Qt::endl;
        else if (command == QLatin1String("leave"))
            leave();
        else if (!command.isEmpty())
            out() << "commands: chat TEXT, reward, zoom UID, unzoom UID, media UID, leave" << Qt::endl;
    });

    student.join();
    return app.exec();
}
