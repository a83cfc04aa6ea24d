/*
 * Turns the bytes arriving on one client socket into requests, passes each to the handler and
 * writes the answer back. Bytes collect in m_buffer, and processOne() takes one request at a time
 * off its front, so pipelined requests are answered in order of arrival. An answer with a delay, a
 * hold or chunks sets m_holding, which stops that loop until endResponse() clears the flag and
 * resumes with the buffered bytes. Once an answer ends the connection, m_closing is set and later
 * input is dropped.
 */
#include "HttpConnection.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace samplehttp {

// A code outside the table still gets a phrase, so 418 gives the status line "HTTP/1.1 418
// Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

// Plus signs must become spaces before the percent-decoding; the other way round, an encoded plus
// would end up as a space. "a%2Bb+c" gives "a+b c".
static QString decodeFormComponent(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QUrlQuery parseForm(const QByteArray &encoded)
{
    QUrlQuery query;
    // The text is split before it is decoded, so an encoded "%26" or "%3D" inside a value does not
    // separate anything.
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives the key "a" with the value "b=c". A pair
        // without "=" becomes a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        const QString key = decodeFormComponent(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decodeFormComponent(pair.mid(eq + 1));
        // Stored fully encoded, so that "%", "&", "=" and "+" inside values survive QUrlQuery.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return query;
}

// The first field is the main value, such as "form-data", so the search starts at the second.
// Parameter names match in either case, while the value keeps its case. An absent parameter gives
// an empty array.
QByteArray headerParameter(const QByteArray &header, const QByteArray &name)
{
    const QList<QByteArray> fields = header.split(';');
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray field = fields.at(i).trimmed();
        const qsizetype eq = field.indexOf('=');
        if (eq < 0 || field.left(eq).trimmed().toLower() != name.toLower())
            continue;
        QByteArray value = field.mid(eq + 1).trimmed();
        // The length check keeps a single quote character from counting as both the opening and
        // the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
            value.replace("\\\"", "\"");
            value.replace("\\\\", "\\");
        }
        return value;
    }
    return {};
}

// *ok becomes true only when the closing delimiter is reached. Each failure returns an empty list,
// including when some parts were already read.
QList<RecordedPart> parseMultipart(const QByteArray &contentTypeHeader, const QByteArray &body, bool *ok)
{
    *ok = false;
    QList<RecordedPart> parts;
    const QByteArray boundary = headerParameter(contentTypeHeader, "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    // The first delimiter may stand at the very start of the body, so it is searched without a
    // line break before it. Text in front of it is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return parts;
    pos += delimiter.size();
    for (;;) {
        if (body.mid(pos, 2) == "--") { // closing delimiter
            *ok = true;
            return parts;
        }
        if (body.mid(pos, 2) != "\r\n")
            return {};
        pos += 2;
        // The line break before a delimiter belongs to the delimiter, so it is left out of the
        // part's data. The position then moves past both, to where the next round expects "--" or
        // a line break.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return {};
        const QByteArray raw = body.mid(pos, next - pos);
        pos = next + 2 + delimiter.size();

        // The data starts after the four bytes of the blank line. A part without that sequence is
        // read as headers alone, with empty data.
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        const QByteArray headerBlock = headerEnd < 0 ? raw : raw.left(headerEnd);
        RecordedPart part;
        part.data = headerEnd < 0 ? QByteArray() : raw.mid(headerEnd + 4);
        for (const QByteArray &line : headerBlock.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(headerParameter(value, "name"));
                part.fileName = QString::fromUtf8(headerParameter(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = QString::fromUtf8(value);
            }
        }
        parts.append(part);
    }
}

} // namespace samplehttp

// The socket becomes a child of this object and is destroyed with it. The connection in turn
// deletes itself once the socket has disconnected.
HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came in before the signal was connected would otherwise wait for the next
    // arrival. The handler can therefore already run inside the constructor.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

// Input is read even while an answer is held back, so it waits in m_buffer. endResponse() calls
// this method again to work it off.
void HttpConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    if (m_holding)
        return;
    while (!m_closing && !m_holding && processOne()) {}
    if (m_closing)
        m_buffer.clear();
}

// Errors always close the connection, because after a request that could not be read the start of
// the next one is unknown.
void HttpConnection::sendError(int status)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = samplehttp::reasonPhrase(status) + "\n";
    sendResponse(response, false, false);
}

// It also returns false after an error, when the answer is held back and when the connection
// closes. An incomplete request stays in the buffer, so its header is parsed again on each
// arrival.
bool HttpConnection::processOne()
{
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (m_buffer.size() > maxHeaderBytes)
            sendError(431);
        return false;
    }
    // This catches an overlong header that arrived together with its end; the check above catches
    // one whose end is still to come.
    if (headerEnd > maxHeaderBytes) {
        sendError(431);
        return false;
    }

    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // "GET /" gets 400 for its missing version, while "GET / HTTP/2.0" is well formed and gets
    // 505.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        sendError(requestLine.size() == 3 && requestLine.at(2).startsWith("HTTP/") ? 505 : 400);
        return false;
    }

    QMap<QString, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            sendError(400);
            return false;
        }
        const QString name = QString::fromLatin1(line.left(colon).trimmed().toLower());
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined into one list. Two Content-Length lines of 5 thus become "5,
        // 5", which fails the number check below and gives 400.
        if (headers.contains(name))
            headers[name] += ", " + value;
        else
            headers.insert(name, value);
    }

    if (headers.contains("transfer-encoding")) { // chunked request bodies are not supported
        sendError(411);
        return false;
    }
    qsizetype contentLength = 0;
    if (headers.contains("content-length")) {
        bool ok = false;
        const qlonglong length = headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0) {
            sendError(400);
            return false;
        }
        // The announced length is enough to refuse the request, so an oversized body is not
        // collected first. The limit also keeps the cast below in range.
        if (length > maxBodyBytes) {
            sendError(413);
            return false;
        }
        contentLength = qsizetype(length);
    }

    const qsizetype bodyStart = headerEnd + 4;
    if (m_buffer.size() - bodyStart < contentLength) {
        // The header is parsed again whenever more of the body arrives, so the flag keeps the
        // interim answer to one per request. It is reset once the body is complete.
        if (!m_continueSent && headers.value("expect").toLower() == "100-continue") {
            m_continueSent = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return false;
    }
    m_continueSent = false;

    RecordedRequest request;
    request.method = QString::fromLatin1(requestLine.at(0));
    QByteArray target = requestLine.at(1);
    if (target.startsWith("http://") || target.startsWith("https://")) { // absolute form
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    // The query is cut off before the path is decoded, so an encoded "%3F" stays part of the path.
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    request.path = QUrl::fromPercentEncoding(rawPath);
    if (question >= 0)
        request.query = samplehttp::parseForm(target.mid(question + 1));
    request.headers = headers;
    request.body = m_buffer.mid(bodyStart, contentLength);
    const QByteArray contentTypeHeader = headers.value("content-type");
    request.contentType = QString::fromLatin1(contentTypeHeader.split(';').first().trimmed().toLower());
    if (request.contentType == "application/x-www-form-urlencoded") {
        request.form = samplehttp::parseForm(request.body);
    } else if (request.contentType == "multipart/form-data") {
        bool ok = false;
        request.parts = samplehttp::parseMultipart(contentTypeHeader, request.body, &ok);
    }
    // The request leaves the buffer before the handler runs, so the next pipelined request is at
    // the front when the loop goes on.
    m_buffer.remove(0, bodyStart + contentLength);

    const QByteArray version = requestLine.at(2);
    const QByteArray connection = headers.value("connection").toLower();
    // HTTP/1.0 closes unless the client asks for keep-alive; later 1.x versions stay open unless
    // it asks for close.
    const bool keepAlive = version == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");

    HttpResponse response = m_handler(request);
    const bool headOnly = request.method == "HEAD";
    // Chunked answers take this path even with a delay of 0; the timer then fires from the event
    // loop. With this object as its context, the timer is dropped if the connection is destroyed
    // first.
    if (response.delayMs > 0 || response.held || response.chunkBytes > 0) {
        m_holding = true; // later requests wait behind this answer
        const int delay = response.delayMs;
        QTimer::singleShot(delay, this, [this, response = std::move(response), headOnly, keepAlive] {
            sendWhenDue(response, headOnly, keepAlive);
        });
        return false;
    }
    sendResponse(response, headOnly, keepAlive);
    return !m_closing;
}

void HttpConnection::sendWhenDue(const HttpResponse &response, bool headOnly, bool keepAlive)
{
    // The hold is polled every 5 ms, starting only after delayMs has passed.
    if (response.held && response.held()) {
        QTimer::singleShot(5, this,
                           [this, response, headOnly, keepAlive] { sendWhenDue(response, headOnly, keepAlive); });
        return;
    }
    // The head carries the full Content-Length, so the pieces are plain parts of one body and not
    // HTTP chunked encoding. A HEAD request or an empty body has nothing to split and is sent
    // normally.
    if (response.chunkBytes > 0 && !headOnly && !response.body.isEmpty()) {
        m_socket->write(responseHead(response, keepAlive));
        sendChunk(response.body, 0, response.chunkBytes, response.chunkPauseMs, keepAlive);
        return;
    }
    sendResponse(response, headOnly, keepAlive);
    endResponse();
}

void HttpConnection::sendChunk(const QByteArray &body, qsizetype offset, qsizetype chunkBytes, int pauseMs,
                               bool keepAlive)
{
    // The last piece may be shorter: 10 bytes in chunks of 4 go out as 4, 4 and 2.
    const qsizetype size = std::min(chunkBytes, body.size() - offset);
    m_socket->write(body.constData() + offset, size);
    const qsizetype next = offset + size;
    if (next >= body.size()) {
        if (!keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
        endResponse();
        return;
    }
    // The chunk leaves before the pause starts, so that the client sees it on its own.
    m_socket->flush();
    QTimer::singleShot(pauseMs, this, [this, body, next, chunkBytes, pauseMs, keepAlive] {
        sendChunk(body, next, chunkBytes, pauseMs, keepAlive);
    });
}

// m_holding must be cleared first, or onReadyRead() would return before handling a request.
void HttpConnection::endResponse()
{
    m_holding = false;
    if (!m_closing)
        onReadyRead(); // requests that arrived meanwhile
}

// The length is taken from the body even for HEAD, so such an answer reports the size a GET would
// deliver.
QByteArray HttpConnection::responseHead(const HttpResponse &response, bool keepAlive)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + samplehttp::reasonPhrase(response.status) + "\r\n";
    head += "Server: pemvo-sample-service\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    return head;
}

// Setting m_closing here is what makes processOne() return false and ends the loop in
// onReadyRead().
void HttpConnection::sendResponse(const HttpResponse &response, bool headOnly, bool keepAlive)
{
    m_socket->write(responseHead(response, keepAlive));
    if (!headOnly && !response.body.isEmpty())
        m_socket->write(response.body);
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost(); // sends what is buffered first
    }
}
