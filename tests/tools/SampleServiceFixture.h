/*
 * Starts a new service for each test and turns Qt's asynchronous network calls into plain calls
 * that return a copied result. SetUp() must have succeeded before url() is used, because the
 * address comes from the listening service. The request helpers pass their reply to finish(),
 * which waits for it, copies what the tests check and gives the reply up for deletion.
 */
#pragma once
// A sample service on a free loopback port and a network client to talk to it.
#include "SampleService.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

namespace sampletest {

struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // finish() overwrites the -1: a reply without this header converts to 0.
    qint64 contentLength = -1;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // A body that is not a JSON object gives an empty object, so lookups on it yield defaults such
    // as 0 or "".
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class SampleServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<SampleService>();
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(service->listen());
        ASSERT_NE(service->port(), 0);
    }

    // The two strings are simply joined, so the path must bring its own leading slash.
    QUrl url(const QString &pathAndQuery) const { return QUrl(service->baseUrl().toString() + pathAndQuery); }

    // Takes over the reply: the caller must not use it afterwards.
    Answer finish(QNetworkReply *reply)
    {
        const bool done = testsupport::waitUntil([reply] { return reply->isFinished(); }, 10000);
        Answer answer;
        EXPECT_TRUE(done) << "no answer in time";
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        answer.error = reply->error();
        reply->deleteLater();
        return answer;
    }

    Answer get(const QString &pathAndQuery) { return finish(nam.get(QNetworkRequest(url(pathAndQuery)))); }

    // The form goes out as given, so callers percent-encode the values themselves.
    Answer postForm(const QString &path, const QByteArray &form)
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setRawHeader("Device-ID", "test-device");
        return finish(nam.post(request, form));
    }

    Answer postMultipart(const QString &path, QHttpMultiPart *multiPart)
    {
        QNetworkReply *reply = nam.post(QNetworkRequest(url(path)), multiPart);
        // The parts are read while uploading, so they must live as long as the reply.
        multiPart->setParent(reply);
        return finish(reply);
    }

    static QHttpPart formField(const QByteArray &name, const QByteArray &value)
    {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        return part;
    }

    static QHttpPart filePart(const QByteArray &name, const QByteArray &fileName, const QByteArray &type,
                              const QByteArray &data)
    {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
        part.setHeader(QNetworkRequest::ContentTypeHeader, type);
        part.setBody(data);
        return part;
    }

    static QByteArray md5(const QByteArray &text)
    {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    }

    std::unique_ptr<SampleService> service;
    // Declared after the service, so it is destroyed first.
    QNetworkAccessManager nam;
};

} // namespace sampletest
