#include "SampleApi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

namespace {

HttpResponse plain(int status, const QByteArray &text)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text + "\n";
    return response;
}

} // namespace

SampleApi::SampleApi(QString dataDir, FileStore store) : m_dataDir(std::move(dataDir)), m_store(std::move(store))
{
}

HttpResponse SampleApi::envelope(const QJsonValue &data, int errorCode, const QString &errorMsg)
{
    QJsonObject object{{"errorCode", errorCode}, {"errorMsg", errorMsg}, {"data", data}};
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

std::optional<HttpResponse> SampleApi::handle(const RecordedRequest &request, const QString &baseUrl) const
{
    Q_UNUSED(baseUrl);
    if (request.path.endsWith("/PcTeacher/login")) {
        if (request.method != "POST")
            return envelope(QJsonValue::Null, 405, "Method Not Allowed");
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(samplePassword, QCryptographicHash::Md5).toHex());
        if (request.formValue("username") != sampleAccount)
            return envelope(QJsonValue::Null, 404, "Account not found");
        if (request.formValue("password") != md5)
            return envelope(QJsonValue::Null, 410, "Wrong password");
        return envelope(QJsonObject{{"id", "80231"}, {"nickname", "Emma Wilson"}});
    }
    return serveDataFile(request);
}

std::optional<HttpResponse> SampleApi::serveDataFile(const RecordedRequest &request) const
{
    if (!request.path.startsWith("/files/"))
        return std::nullopt;
    if (request.method != "GET" && request.method != "HEAD")
        return plain(405, "Method Not Allowed");
    const QString relative = request.path.mid(int(qstrlen("/files/")));
    const QString root = QDir(m_dataDir + "/files").canonicalPath();
    const QFileInfo info(root + '/' + relative);
    const QString canonical = info.canonicalFilePath();
    // Only regular files inside the files folder: no "..", no symlinks leading out.
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + '/') || !info.isFile())
        return plain(404, "Not Found");
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return plain(404, "Not Found");
    HttpResponse response;
    response.body = file.readAll();
    response.contentType = QMimeDatabase().mimeTypeForFile(canonical).name().toLatin1();
    return response;
}
