/*
 * Requests the address of a web page for a client kind and page type. The public methods each
 * choose that pair, and the private query() turns it into parameters, adding a class id for the
 * lesson memo alone.
 */
#pragma once

#include "general/http/HttpService.h"

#include "models/Client.h"
#include "models/VideoSDK.h"

class WebURLHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit WebURLHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/Public/webUrl"); }

    void getTeacherCenterURL() { query(rawValue(Client::teacher4Mac), WebMode::userCenter); }
    void getStudentCenterURL() { query(rawValue(Client::student4Mac), WebMode::userCenter); }
    void getMemoURLWithLessonid(const QString &lessonId)
    {
        query(rawValue(Client::teacher4Mac), WebMode::lessonMemo, lessonId);
    }

private:
    /* The numbers are sent to the service as "type" (lessonMemo goes out as "2"), so renumbering
       them changes the request. */
    enum class WebMode : qint8 { userCenter = 1, lessonMemo = 2 };

    void query(int source, WebMode mode, const std::optional<QString> &classId = std::nullopt)
    {
        Parameters parameters{{QStringLiteral("source"), QString::number(source)},
                              {QStringLiteral("type"), QString::number(static_cast<int>(mode))}};
        /* Without an id the "class_id" key is left out altogether, not sent empty. */
        if (classId)
            parameters.insert(QStringLiteral("class_id"), *classId);
        getRequestWithUrlString(name(), parameters);
    }
};
