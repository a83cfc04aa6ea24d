#pragma once
// The project's local sample service: a small HTTP/1.1 server on its own thread that answers the
// tutoring service's API with sample data, serves courseware files and records every request, so
// that tests can talk to a real server and check exactly what the client sent.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

#include <memory>

// One part of a multipart/form-data body.
struct RecordedPart
{
    QString name;
    QString fileName;
    QString contentType;
    QByteArray data;
};

// A request as the service received it. Query and form values are stored decoded; read them with
// QUrl::FullyDecoded to get back exactly what the client meant ("+" and "&" included).
struct RecordedRequest
{
    QString method;
    QString path; // decoded path, without the query
    QUrlQuery query;
    QMap<QString, QByteArray> headers; // lower-case names
    QByteArray body;
    QString contentType;       // media type only, e.g. "application/x-www-form-urlencoded"
    QUrlQuery form;            // parsed urlencoded body
    QList<RecordedPart> parts; // parsed multipart body

    // Decoded value of a query or form parameter (empty when absent).
    QString queryValue(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    QString formValue(const QString &key) const { return form.queryItemValue(key, QUrl::FullyDecoded); }
    // Query and form parameters together (the form wins), decoded.
    QString param(const QString &key) const;
    bool hasParam(const QString &key) const { return form.hasQueryItem(key) || query.hasQueryItem(key); }
};

Q_DECLARE_METATYPE(RecordedRequest)

// How a served file's body goes out: `chunkBytes` at a time with a pause of `pauseMs` after each
// chunk, so that a client sees the transfer in steps however fast the loopback is. The default
// sends the whole body at once.
struct BodyPace
{
    qsizetype chunkBytes = 0;
    int pauseMs = 0;
};

class SampleServicePrivate;

class SampleService : public QObject
{
    Q_OBJECT

public:
    explicit SampleService(const QString &dataDir = defaultDataDir(), QObject *parent = nullptr);
    ~SampleService() override;

    // The source tree's tools/sample-service/data.
    static QString defaultDataDir();
    QString dataDir() const;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QUrl baseUrl() const; // e.g. http://127.0.0.1:PORT

    QList<RecordedRequest> requests() const; // thread-safe copy, in arrival order
    void clearRequests();

    // Replaces the answer for any request whose path ends with `pathSuffix`.
    void setOverride(const QString &pathSuffix, int httpStatus, const QByteArray &body,
                     const QByteArray &contentType = "application/json");
    void clearOverrides();

    // Holds back the answer to any request whose path ends with `pathSuffix` (0 clears it), so that
    // a test can act while a request is still pending (cancel, supersede).
    void setDelay(const QString &pathSuffix, int milliseconds);

    // See SampleApi: a fixed local clock time, and a timetable day without slots.
    void setFixedClock(std::optional<QTime> time);
    void setEmptyDay(std::optional<int> day);

    // Holds back every answer to a request whose path ends with `pathSuffix` until it is released,
    // so that a test sees the pending state for as long as it needs to.
    void holdAnswers(const QString &pathSuffix);
    void releaseAnswers(const QString &pathSuffix);

    // Serves `data` at baseUrl()+path (for download tests).
    void addFile(const QString &path, const QByteArray &data,
                 const QByteArray &contentType = "application/octet-stream", BodyPace pace = {});

signals:
    // Delivered on the thread that owns the service, after the request has been recorded.
    void requestReceived(const RecordedRequest &request);

private:
    std::unique_ptr<SampleServicePrivate> d;
};
