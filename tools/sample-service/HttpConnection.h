#pragma once
// One client connection of the sample service: parses HTTP/1.1 requests (Content-Length bodies,
// keep-alive, pipelining) and writes the answers the handler returns.

#include "SampleService.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

class QTcpSocket;

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers
    int delayMs = 0;                              // the answer is held back this long
    std::function<bool()> held;                   // while it answers true, the answer is held back
    qsizetype chunkBytes = 0;                     // > 0: the body goes out in chunks of this size ...
    int chunkPauseMs = 0;                         // ... with this pause after each
};

namespace samplehttp {

QByteArray reasonPhrase(int status);
// Decodes an application/x-www-form-urlencoded text ("+" is a space) into a query whose values
// read back unchanged with QUrl::FullyDecoded.
QUrlQuery parseForm(const QByteArray &encoded);
// Splits a multipart body by the boundary given in its Content-Type; empty on a malformed body.
QList<RecordedPart> parseMultipart(const QByteArray &contentTypeHeader, const QByteArray &body, bool *ok);
// The value of a parameter (e.g. "boundary", "name") in a header such as Content-Type.
QByteArray headerParameter(const QByteArray &header, const QByteArray &name);

} // namespace samplehttp

class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const RecordedRequest &request)>;

    HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent = nullptr);

    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 256 * 1024 * 1024;

private:
    void onReadyRead();
    bool processOne(); // handles one complete request from the buffer; false when more data is needed
    void sendResponse(const HttpResponse &response, bool headOnly, bool keepAlive);
    void sendError(int status);
    // Sends `response` once its delay has passed and it is no longer held.
    void sendWhenDue(const HttpResponse &response, bool headOnly, bool keepAlive);
    void sendChunk(const QByteArray &body, qsizetype offset, qsizetype chunkBytes, int pauseMs, bool keepAlive);
    void endResponse(); // goes on with the requests that arrived meanwhile
    static QByteArray responseHead(const HttpResponse &response, bool keepAlive);

    QTcpSocket *m_socket;
    Handler m_handler;
    QByteArray m_buffer;
    bool m_closing = false;
    bool m_holding = false; // an answer is being held back; later requests wait behind it
    bool m_continueSent = false;
};
