/*
 * Answers each HTTP request on the service's own thread while the owner's thread steers the
 * answers and reads back what came in. A connection hands its request to answer(), which lets
 * respond() record it and pick the reply: an override first, then a stored file, then the sample
 * API, and last a 404. answer() then adds a delay or a hold, so these work on every kind of reply.
 * The two threads meet in the lists of SampleServicePrivate, which its mutex guards.
 */
#include "SampleService.h"

#include "HttpConnection.h"
#include "SampleApi.h"

#include <QDir>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

// The form wins as soon as it has the key, even with an empty value: with "id=" in the form and
// "id=5" in the query the result is empty, not 5.
QString RecordedRequest::param(const QString &key) const
{
    return form.hasQueryItem(key) ? formValue(key) : queryValue(key);
}

namespace {

struct Override
{
    QString suffix;
    int status;
    QByteArray body;
    QByteArray contentType;
};

struct ServedFile
{
    QByteArray data;
    QByteArray contentType;
    BodyPace pace;
};

// Lives on the service's own thread: owns the listening socket and the connections.
class ServerWorker : public QObject
{
public:
    explicit ServerWorker(HttpConnection::Handler handler)
        : m_server(new QTcpServer(this))
        , m_handler(std::move(handler))
    {
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left. Each connection gets the worker as its parent and so goes when the worker is
        // deleted.
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                new HttpConnection(socket, m_handler, this);
        });
    }

    bool listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }
    quint16 port() const { return m_server->serverPort(); }

private:
    QTcpServer *m_server; // a child, so that it moves to the service's thread with the worker
    HttpConnection::Handler m_handler;
};

} // namespace

class SampleServicePrivate
{
public:
    SampleService *q = nullptr;
    QString dataDir;
    QThread thread;
    ServerWorker *worker = nullptr;
    QHostAddress address;
    quint16 port = 0;
    std::unique_ptr<SampleApi> api;

    // Guards the members below. It isn't recursive, so a method that takes it must not be called
    // while it is held.
    mutable QMutex mutex;
    QList<RecordedRequest> requests;
    QList<Override> overrides;
    QMap<QString, ServedFile> files;
    QMap<QString, int> delays;
    QStringList held;
    int uploads = 0;

    HttpResponse answer(const RecordedRequest &request);
    HttpResponse respond(const RecordedRequest &request);
    QString storeUpload(const QString &suggestedName, const QByteArray &data, const QByteArray &contentType);
    QString baseUrlFor(const RecordedRequest &request) const;
};

QString SampleServicePrivate::baseUrlFor(const RecordedRequest &request) const
{
    // Links in answers point back at the address the client used.
    static const QRegularExpression hostPattern(R"(^[A-Za-z0-9.\-]+(:\d{1,5})?$|^\[[0-9A-Fa-f:.]+\](:\d{1,5})?$)");
    const QString host = QString::fromLatin1(request.headers.value("host"));
    if (hostPattern.match(host).hasMatch())
        return "http://" + host;
    return q->baseUrl().toString();
}

QString SampleServicePrivate::storeUpload(const QString &suggestedName, const QByteArray &data,
                                          const QByteArray &contentType)
{
    QMutexLocker lock(&mutex);
    QString name = suggestedName;
    // Keeps the name to one path segment: "my pic/1.png" becomes "my_pic_1.png". Below, ".png"
    // becomes "upload.png" and an empty name "upload".
    name.replace(QRegularExpression("[^A-Za-z0-9._-]"), "_");
    if (name.isEmpty() || name.startsWith('.'))
        name = "upload" + name;
    // The running number keeps two uploads of the same name apart, as in /uploads/1/a.png and
    // /uploads/2/a.png.
    const QString path = QStringLiteral("/uploads/%1/%2").arg(++uploads).arg(name);
    files.insert(path, {data, contentType});
    return path;
}

HttpResponse SampleServicePrivate::answer(const RecordedRequest &request)
{
    // respond() takes the mutex itself, so it has to finish before the lock below.
    HttpResponse response = respond(request);
    QMutexLocker lock(&mutex);
    for (auto it = delays.cbegin(); it != delays.cend(); ++it) {
        // When several suffixes match, the longest wait counts and the waits don't add up: 200 and
        // 500 give 500.
        if (request.path.endsWith(it.key()))
            response.delayMs = std::max(response.delayMs, it.value());
    }
    if (std::any_of(held.cbegin(), held.cend(), [&](const QString &suffix) { return request.path.endsWith(suffix); })) {
        // Set only if a hold matches at this moment. The callback looks again on each call and
        // turns false once no matching suffix is left; it locks the mutex, so it must be called
        // without it.
        response.held = [this, path = request.path] {
            QMutexLocker lock(&mutex);
            return std::any_of(held.cbegin(), held.cend(),
                               [&](const QString &suffix) { return path.endsWith(suffix); });
        };
    }
    return response;
}

HttpResponse SampleServicePrivate::respond(const RecordedRequest &request)
{
    {
        QMutexLocker lock(&mutex);
        requests.append(request);
    }
    // Queued to the thread of the service object, since this code runs on the server's thread. The
    // request is already in the list when the signal goes out.
    QMetaObject::invokeMethod(
        q, [q = q, request] { emit q->requestReceived(request); }, Qt::QueuedConnection);

    {
        QMutexLocker lock(&mutex);
        // Newest first: if "/login" and then "/student/login" were set, a path ending in
        // "/student/login" gets the second one.
        for (auto it = overrides.crbegin(); it != overrides.crend(); ++it) {
            if (request.path.endsWith(it->suffix)) {
                HttpResponse response;
                response.status = it->status;
                response.body = it->body;
                response.contentType = it->contentType;
                return response;
            }
        }
        // Files need the whole path, unlike the suffixes above, and come before the API, so an
        // added file can take the place of an API answer.
        const auto file = files.constFind(request.path);
        if (file != files.cend()) {
            HttpResponse response;
            response.body = file->data;
            response.contentType = file->contentType;
            response.chunkBytes = file->pace.chunkBytes;
            response.chunkPauseMs = file->pace.pauseMs;
            return response;
        }
    }

    // Called without the lock, because storing an upload goes through storeUpload(), which takes
    // the mutex.
    if (std::optional<HttpResponse> response = api->handle(request, baseUrlFor(request)))
        return *response;

    HttpResponse notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain; charset=utf-8";
    notFound.body = "Not Found\n";
    return notFound;
}

SampleService::SampleService(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<SampleServicePrivate>())
{
    qRegisterMetaType<RecordedRequest>();
    d->q = this;
    // Made absolute, so that a later change of the working directory doesn't move the folder.
    d->dataDir = QDir(dataDir).absolutePath();
    d->api = std::make_unique<SampleApi>(
        d->dataDir, [d = d.get()](const QString &name, const QByteArray &data, const QByteArray &type) {
            return d->storeUpload(name, data, type);
        });
    d->thread.setObjectName("SampleService");
}

SampleService::~SampleService()
{
    if (d->worker) {
        ServerWorker *worker = d->worker;
        // The worker, its socket and its connections belong to the server's thread and are deleted
        // there. The call needs that thread's event loop, so it comes before quit(), and it would
        // deadlock if made from that same thread.
        QMetaObject::invokeMethod(
            worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        d->worker = nullptr;
    }
    // Needed without a worker too, since a failed listen() leaves the thread running.
    d->thread.quit();
    d->thread.wait();
}

void SampleService::setFixedClock(std::optional<QTime> time)
{
    d->api->setFixedClock(time);
}

void SampleService::setEmptyDay(std::optional<int> day)
{
    d->api->setEmptyDay(day);
}

QString SampleService::defaultDataDir()
{
    return QStringLiteral(PEMVO_SAMPLE_DATA_DIR);
}

QString SampleService::dataDir() const
{
    return d->dataDir;
}

bool SampleService::listen(const QHostAddress &address, quint16 port)
{
    if (d->worker)
        return false;
    // The thread already runs if an earlier call failed; such a call leaves no worker behind, so
    // another port can be tried.
    if (!d->thread.isRunning())
        d->thread.start();
    SampleServicePrivate *priv = d.get();
    auto *worker = new ServerWorker([priv](const RecordedRequest &request) { return priv->answer(request); });
    worker->moveToThread(&d->thread);
    bool ok = false;
    quint16 actualPort = 0;
    // The socket has to be opened on the worker's own thread. The call blocks until that is done,
    // which is why the lambda may write to these locals by reference.
    QMetaObject::invokeMethod(
        worker,
        [worker, address, port, &ok, &actualPort] {
            ok = worker->listen(address, port);
            actualPort = worker->port();
            if (!ok)
                delete worker;
        },
        Qt::BlockingQueuedConnection);
    if (!ok)
        return false;
    d->worker = worker;
    d->address = address;
    // With port 0 this is the port the system chose.
    d->port = actualPort;
    return true;
}

quint16 SampleService::port() const
{
    return d->port;
}

QUrl SampleService::baseUrl() const
{
    QUrl url;
    url.setScheme("http");
    // A wildcard address is one to listen on, not one to connect to, so the URL names the loopback
    // instead. The null address from before listen() is treated the same way.
    const bool any = d->address == QHostAddress::Any || d->address == QHostAddress::AnyIPv4
                     || d->address == QHostAddress::AnyIPv6 || d->address.isNull();
    url.setHost(any ? QStringLiteral("127.0.0.1") : d->address.toString());
    url.setPort(d->port);
    return url;
}

QList<RecordedRequest> SampleService::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

void SampleService::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

void SampleService::setOverride(const QString &pathSuffix, int httpStatus, const QByteArray &body,
                                const QByteArray &contentType)
{
    QMutexLocker lock(&d->mutex);
    // Setting a suffix again moves it to the end of the list, where respond() looks first.
    d->overrides.removeIf([&](const Override &o) { return o.suffix == pathSuffix; });
    d->overrides.append({pathSuffix, httpStatus, body, contentType});
}

void SampleService::clearOverrides()
{
    QMutexLocker lock(&d->mutex);
    d->overrides.clear();
}

void SampleService::setDelay(const QString &pathSuffix, int milliseconds)
{
    QMutexLocker lock(&d->mutex);
    if (milliseconds > 0)
        d->delays.insert(pathSuffix, milliseconds);
    else
        d->delays.remove(pathSuffix);
}

void SampleService::holdAnswers(const QString &pathSuffix)
{
    QMutexLocker lock(&d->mutex);
    if (!d->held.contains(pathSuffix))
        d->held.append(pathSuffix);
}

void SampleService::releaseAnswers(const QString &pathSuffix)
{
    QMutexLocker lock(&d->mutex);
    // Needs the same text that was held. A path that also matches another held suffix stays back
    // until that one is released too.
    d->held.removeAll(pathSuffix);
}

void SampleService::addFile(const QString &path, const QByteArray &data, const QByteArray &contentType, BodyPace pace)
{
    QMutexLocker lock(&d->mutex);
    // "a.bin" is stored as "/a.bin", because respond() compares whole paths. A second file at the
    // same path replaces the first.
    d->files.insert(path.startsWith('/') ? path : '/' + path, {data, contentType, pace});
}
