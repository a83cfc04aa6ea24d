#pragma once
// The answers of the tutoring service's API, made from the sample data folder: sign-in, timetable,
// lesson details and validation, classroom requests, usage events, web addresses, the update query,
// the two uploads, and the courseware files themselves.

#include "HttpConnection.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class SampleApi
{
public:
    // Stores an uploaded file so that the service serves it; returns the path it is served at.
    using FileStore =
        std::function<QString(const QString &suggestedName, const QByteArray &data, const QByteArray &contentType)>;

    SampleApi(QString dataDir, FileStore store);

    // The answer to an API request or a request for a data file; nothing when the path is unknown.
    // `baseUrl` is the address the client used to reach the service (links in answers use it).
    std::optional<HttpResponse> handle(const RecordedRequest &request, const QString &baseUrl) const;

    // Answers as if the local clock stood at `time` on the current day, so that the same slots are
    // finished, running and booked on every run (none: the real clock).
    void setFixedClock(std::optional<QTime> time);
    // Day `day` of every timetable (0: the requested day) has no slots (none: every day has).
    void setEmptyDay(std::optional<int> day);

    static HttpResponse envelope(const QJsonValue &data, int errorCode = 200, const QString &errorMsg = {});

    // The sample accounts; the client sends the MD5 hex digest of the password.
    static constexpr const char *teacherAccount = "teacher@example.com";
    static constexpr const char *studentAccount = "student@example.com";
    static constexpr const char *samplePassword = "pemvo-sample";

    // Lesson ids: 50000 + 100 * day index (from the requested day) + slot number (from 1).
    static QString lessonId(int day, int slot) { return QString::number(50000 + 100 * day + slot + 1); }

private:
    struct Context;
    using Endpoint = HttpResponse (SampleApi::*)(const Context &) const;

    HttpResponse login(const Context &c) const;
    HttpResponse schedule(const Context &c) const;
    HttpResponse classInfo(const Context &c) const;
    HttpResponse validateClass(const Context &c) const;
    HttpResponse updateSdkSig(const Context &c) const;
    HttpResponse clickLike(const Context &c) const;
    HttpResponse classIo(const Context &c) const;
    HttpResponse keyFeature(const Context &c) const;
    HttpResponse webUrl(const Context &c) const;
    HttpResponse newUpdate(const Context &c) const;
    HttpResponse chatPic(const Context &c) const;
    HttpResponse logUpload(const Context &c) const;
    HttpResponse studentLogin(const Context &c) const;
    HttpResponse studentBookedClass(const Context &c) const;
    HttpResponse studentBookedDays(const Context &c) const;

    std::optional<HttpResponse> serveDataFile(const RecordedRequest &request) const;
    std::optional<HttpResponse> serveWebPage(const RecordedRequest &request, const QString &baseUrl) const;

    QJsonObject dataObject(const QString &fileName) const;
    QJsonValue expand(const QJsonValue &value, const Context &c) const;
    QString fileMd5(const QString &relative) const;

    // One timetable slot of day `day` (0 = the day starting at `dayStart`).
    struct Slot
    {
        QString id;
        qint64 begin = 0;
        int minutes = 0;
        int freeTry = 0;
        QStringList students;
        QString material;
        bool planPage = false;
        qint64 dayStart = 0;
    };
    QList<Slot> slotsOfDay(int day, qint64 dayStart) const;
    std::optional<Slot> slotById(const QString &id) const;
    int slotStatus(const Slot &slot) const;
    QJsonArray slotResources(const Slot &slot, const Context &c) const;
    QJsonArray slotStudents(const Slot &slot, const Context &c) const;
    QJsonObject timetableSlot(const Slot &slot, const Context &c) const;
    QJsonObject lessonRecord(const Slot &slot, const Context &c) const;
    qint64 lessonDayStart() const;

    qint64 now() const;

    QString m_dataDir;
    FileStore m_store;
    qint64 m_startedAt;

    mutable QMutex m_mutex;
    mutable QHash<QString, QString> m_md5s;
    mutable QHash<QString, int> m_likes;
    mutable std::optional<qint64> m_lastScheduleDate;
    std::optional<QTime> m_fixedClock;
    std::optional<int> m_emptyDay;
};
