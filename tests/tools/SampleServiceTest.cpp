// The sample service on a free loopback port: what it answers and what it records.
#include "SampleServiceFixture.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using SampleServiceTest = sampletest::SampleServiceFixture;
using sampletest::Answer;

// The HTTP status is 200 in every case and the outcome sits in errorCode. An unknown or empty
// account gives 404 even with the right password, while a known account with a wrong or empty
// password gives 410.
TEST_F(SampleServiceTest, SignInAnswersTheEnvelopeByAccountAndPassword)
{
    struct Case
    {
        const char *username;
        QByteArray password;
        int errorCode;
    };
    const Case cases[] = {
        {"teacher@example.com", md5("pemvo-sample"), 200},
        {"teacher@example.com", md5("wrong"), 410},
        {"teacher@example.com", "", 410},
        {"nobody@example.com", md5("pemvo-sample"), 404},
        {"", md5("pemvo-sample"), 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.username) + " / " + c.password.toStdString());
        // Percent-encoding turns the "@" of the account into %40. The password needs none, being
        // hex digits or empty.
        const Answer answer = postForm("/api-https-pc/morv77/PVV1/PcTeacher/login",
                                       "username=" + QUrl::toPercentEncoding(c.username) + "&password=" + c.password
                                           + "&source=10&version=1.0.0&os=Debian&sdk_type=2");
        EXPECT_EQ(answer.status, 200);
        const QJsonObject json = answer.json();
        // Checked first because a missing errorCode would read as 0 and hide that the field is
        // absent.
        ASSERT_TRUE(json.contains("errorCode"));
        EXPECT_EQ(json.value("errorCode").toInt(), c.errorCode);
        ASSERT_TRUE(json.value("errorMsg").isString());
        if (c.errorCode == 200) {
            // On success errorMsg must still be there, as an empty string. The isString() check
            // above tells that apart from a missing field.
            EXPECT_EQ(json.value("errorMsg").toString(), QString());
            const QJsonObject teacher = json.value("data").toObject();
            EXPECT_FALSE(teacher.value("id").toString().isEmpty());
            EXPECT_FALSE(teacher.value("nickname").toString().isEmpty());
        } else {
            EXPECT_FALSE(json.value("errorMsg").toString().isEmpty());
        }
    }
}

// The refusal also travels inside the envelope: HTTP 200 outside, errorCode 405 inside.
TEST_F(SampleServiceTest, SignInByGetIsRefusedWithAnErrorEnvelope)
{
    const Answer answer = get("/PVV1/PcTeacher/login?username=teacher%40example.com");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json().value("errorCode").toInt(), 405);
}

TEST_F(SampleServiceTest, RecordsMethodPathHeadersQueryAndForm)
{
    // The spy only sees signals emitted after it is created, so it has to come before the request.
    QSignalSpy received(service.get(), &SampleService::requestReceived);
    // "+" must be sent as %2B: a raw "+" in a form means a space.
    postForm("/base/PVV1/Public/kv?x=1",
             "json_str=%5B%7B%22key%22%3A%22a%2Bb%22%7D%5D&plain=a+b&amp=%26%3D&utf=%E4%BD%A0%E5%A5%BD&empty=");
    // postForm() returns only after the answer, so the request is already recorded here.
    const QList<RecordedRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest &r = requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/base/PVV1/Public/kv");
    EXPECT_EQ(r.queryValue("x"), "1");
    // The client sent "Device-ID", but the lookup uses the lower-case name.
    EXPECT_EQ(r.headers.value("device-id"), "test-device");
    EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    // Shows both readings of a plus sign: %2B in json_str comes back as "+", while the raw "+" in
    // plain comes back as a space.
    EXPECT_EQ(r.formValue("json_str"), R"([{"key":"a+b"}])");
    EXPECT_EQ(r.formValue("plain"), "a b");
    // The form must be split into fields before it is decoded. Decoding %26%3D first would produce
    // a separator and an equals sign and break the field apart.
    EXPECT_EQ(r.formValue("amp"), "&=");
    EXPECT_EQ(r.formValue("utf"), QString::fromUtf8("你好"));
    // "empty=" counts as a field that is present with an empty value, which formValue() alone
    // could not show.
    EXPECT_TRUE(r.form.hasQueryItem("empty"));
    EXPECT_EQ(r.param("json_str"), r.formValue("json_str"));
    // Waiting also accepts a signal that is delivered after the answer.
    EXPECT_TRUE(testsupport::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.first().first().value<RecordedRequest>().path, r.path);

    service->clearRequests();
    EXPECT_TRUE(service->requests().isEmpty());
}

// Sends one text field and one file in a single body and expects them back in the order they were
// appended, with their bytes unchanged.
TEST_F(SampleServiceTest, ParsesMultipartParts)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart text;
    text.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="cid")");
    text.setBody("4711");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="pic.png")");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    // 3012 bytes in all: 8, then 3000 zeros, then 4. The zeros would cut short any handling as a C
    // string, and the final "\r\n--" looks like the start of a boundary line, so a parser that
    // stops there without comparing the whole boundary would lose the end.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, '\0') + "\r\n--";
    file.setBody(png);
    multiPart->append(text);
    multiPart->append(file);
    QNetworkReply *reply = nam.post(QNetworkRequest(url("/PVV1/Public/chatPic")), multiPart);
    multiPart->setParent(reply);
    finish(reply);

    const QList<RecordedRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest &r = requests.first();
    // The boundary parameter that the client adds to this header is not part of the recorded type.
    EXPECT_EQ(r.contentType, "multipart/form-data");
    ASSERT_EQ(r.parts.size(), 2);
    EXPECT_EQ(r.parts.at(0).name, "cid");
    // A part without a filename is recorded with an empty one.
    EXPECT_EQ(r.parts.at(0).fileName, "");
    EXPECT_EQ(r.parts.at(0).data, "4711");
    EXPECT_EQ(r.parts.at(1).name, "file");
    EXPECT_EQ(r.parts.at(1).fileName, "pic.png");
    EXPECT_EQ(r.parts.at(1).contentType, "image/png");
    EXPECT_EQ(r.parts.at(1).data, png);
}

TEST_F(SampleServiceTest, ServesAddedFilesWithTheirLengthAndAnswers404ForUnknownOnes)
{
    // 3145745 bytes, 17 more than three whole mebibytes, so the last piece is a partial one for
    // common buffer sizes. The values step by 7 and repeat every 256 bytes.
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    service->addFile("/downloads/big.bin", data);
    // Added without a leading slash, yet requested below as "/small.txt".
    service->addFile("small.txt", "hello", "text/plain");

    const Answer big = get("/downloads/big.bin");
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.contentLength, data.size());
    EXPECT_TRUE(big.body == data);

    const Answer small = get("/small.txt");
    EXPECT_EQ(small.body, "hello");
    EXPECT_EQ(small.contentType, "text/plain");

    // Besides unknown names, the list tries to step out of /files with "..", once plain and once
    // percent-encoded. Qt reports a 404 status as ContentNotFoundError.
    for (const char *path : {"/downloads/missing.bin", "/files/no-such.pdf", "/files/../CMakeLists.txt",
                             "/files/%2e%2e/SampleService.h", "/nothing"}) {
        SCOPED_TRACE(path);
        const Answer missing = get(path);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.error, QNetworkReply::ContentNotFoundError);
    }
}

// The override names only the end of the path, so it applies to "/api/PVV1/PcTeacher/login" as
// well as to "/PVV1/PcTeacher/login".
TEST_F(SampleServiceTest, OverrideReplacesTheAnswerUntilCleared)
{
    service->setOverride("/PcTeacher/login", 500, "oops", "text/plain");
    const Answer overridden = postForm("/api/PVV1/PcTeacher/login", "username=a&password=b");
    EXPECT_EQ(overridden.status, 500);
    EXPECT_EQ(overridden.body, "oops");

    // A second override for the same path takes the place of the first. Here HTTP succeeds and
    // only the envelope carries the 401.
    service->setOverride("/PcTeacher/login", 200, R"({"errorCode":401,"errorMsg":"expired"})");
    EXPECT_EQ(postForm("/PVV1/PcTeacher/login", "").json().value("errorCode").toInt(), 401);

    service->clearOverrides();
    // The normal sign-in is back: account "a" is unknown, hence 404 in the envelope.
    EXPECT_EQ(postForm("/PVV1/PcTeacher/login", "username=a&password=b").json().value("errorCode").toInt(), 404);
    // Overridden requests are recorded too: two with an override and one without.
    EXPECT_EQ(service->requests().size(), 3);
}

TEST_F(SampleServiceTest, KeepsTheConnectionOpenAndRefusesMalformedRequests)
{
    QTcpSocket socket;
    socket.connectToHost(service->baseUrl().host(), service->port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Two pipelined requests on one connection, then a malformed one that closes it.
    socket.write("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing2 HTTP/1.1\r\nHost: x\r\n\r\n"
                 "BROKEN\r\n\r\n");
    QByteArray received;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // readAll() empties the socket's buffer, so each poll appends to what came before. The
        // wait ends when the service closes the connection.
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    // Picks up bytes that arrived between the last read and the disconnect.
    received += socket.readAll();
    EXPECT_EQ(received.count("HTTP/1.1 404"), 2);
    EXPECT_EQ(received.count("HTTP/1.1 400"), 1);
    // The malformed request is answered with 400 but not recorded.
    EXPECT_EQ(service->requests().size(), 2);
}

// First cancels a delayed request from the client side, then checks that a delayed answer keeps
// its place in the queue of its connection.
TEST_F(SampleServiceTest, DelayHoldsTheAnswerBackSoATestCanCancelAPendingRequest)
{
    service->addFile("/slow.bin", QByteArray(1000, 'a'));
    service->setDelay("/slow.bin", 60000);
    QNetworkReply *reply = nam.get(QNetworkRequest(url("/slow.bin")));
    // Recorded as soon as it arrives, although the answer is held back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->requests().size() == 1; }));
    // Recorded but unfinished is the state the cancel needs. abort() then finishes the reply at
    // once, so no wait is needed before the next checks.
    EXPECT_FALSE(reply->isFinished());
    reply->abort();
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();

    // Pipelined requests behind a held answer are answered after it, in order.
    service->setDelay("/slow.bin", 200);
    QTcpSocket socket;
    socket.connectToHost(service->baseUrl().host(), service->port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // "Connection: close" on the second request makes the service hang up after both answers,
    // which is what ends the wait below.
    socket.write(
        "GET /slow.bin HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray received;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll();
    const qsizetype ok = received.indexOf("HTTP/1.1 200");
    const qsizetype notFound = received.indexOf("HTTP/1.1 404");
    // indexOf() gives -1 for a missing answer, so these two checks together prove that both came,
    // the delayed one first.
    EXPECT_GE(ok, 0);
    EXPECT_GT(notFound, ok);

    // A delay of 0 switches it off again for the same path.
    service->setDelay("/slow.bin", 0);
    EXPECT_EQ(get("/slow.bin").body.size(), 1000);
}

TEST_F(SampleServiceTest, AHeldAnswerWaitsForItsReleaseAndAPacedBodyComesInChunks)
{
    // Held: nothing comes back until the release, and a request behind it waits its turn.
    service->addFile("/held.bin", QByteArray(100, 'h'));
    service->holdAnswers("/held.bin");
    QTcpSocket socket;
    socket.connectToHost(service->baseUrl().host(), service->port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(
        "GET /held.bin HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The first is recorded; the second is read only once the first has been answered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->requests().size() == 1; }));
    // Gives an answer sent too early the chance to reach the socket before the check that nothing
    // has come.
    QCoreApplication::processEvents();
    EXPECT_EQ(socket.bytesAvailable(), 0);
    service->releaseAnswers("/held.bin");
    QByteArray received;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll();
    EXPECT_GE(received.indexOf("HTTP/1.1 200"), 0);
    EXPECT_GT(received.indexOf("HTTP/1.1 404"), received.indexOf("HTTP/1.1 200"));

    // Paced: the same bytes, over several reads, and the connection goes on afterwards.
    QByteArray body(64 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not divide the chunk size: the second chunk
    // starts at byte 4096 with the value 80, not 0. Swapped or repeated chunks therefore show up
    // in the comparison.
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i % 251);
    // 64 KiB in pieces of 4 KiB makes sixteen chunks.
    service->addFile("/paced.bin", body, "application/octet-stream", {4 * 1024, 20});
    QNetworkReply *reply = nam.get(QNetworkRequest(url("/paced.bin")));
    QList<qint64> progress;
    QObject::connect(reply, &QNetworkReply::downloadProgress, [&](qint64 done, qint64) { progress << done; });
    QByteArray paced;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { paced += reply->readAll(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 10000));
    // Takes whatever is left after the last readyRead.
    paced += reply->readAll();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(paced, body);
    // Sixteen chunks 20 ms apart outlast the client's 100 ms between progress reports.
    ASSERT_GE(progress.size(), 2);
    // A first report below the full size shows that the body did not arrive in one piece.
    EXPECT_LT(progress.first(), body.size());
    reply->deleteLater();
    EXPECT_EQ(get("/paced.bin").body, body);
}

// The service builds the link from the Host header if that is a plain host with an optional port,
// and otherwise from its own base address.
TEST_F(SampleServiceTest, LinksUseTheHostTheClientNamedOnlyWhenItIsAPlainHostName)
{
    struct Case
    {
        QByteArray host;
        QString expectedBase;
    };
    const QString own = service->baseUrl().toString();
    // The second case names a port of its own, 8088, and expects it back unchanged. The next two
    // hold characters that do not belong in a host name, and the empty one stands for a request
    // with no Host line at all.
    const Case cases[] = {
        {"localhost:" + QByteArray::number(service->port()), "http://localhost:" + QString::number(service->port())},
        {"[::1]:8088", "http://[::1]:8088"},
        {"evil.example/x?", own},
        {"a\"b", own},
        {"", own},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        QTcpSocket socket;
        // The connection goes to the service whatever the Host line says, and writing the request
        // by hand allows header values of any form.
        socket.connectToHost(service->baseUrl().host(), service->port());
        ASSERT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        const QByteArray hostLine = c.host.isEmpty() ? QByteArray() : "Host: " + c.host + "\r\n";
        socket.write("GET /PVV1/Public/webUrl?source=10&type=1 HTTP/1.1\r\n" + hostLine + "Connection: close\r\n\r\n");
        QByteArray received;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        received += socket.readAll();
        // The body starts four bytes after the start of the blank line that ends the headers. If
        // no answer came, parsing yields an empty object and the comparison fails.
        const QJsonObject json = QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
        EXPECT_EQ(json.value("data").toObject().value("url").toString(), c.expectedBase + "/web/teacher-center");
    }
}
