#pragma once
// The error values of HTTP requests.
//
// HttpDataError: the service's answer reported a failure ("errorCode"/"errorMsg") or could not be
// read (code -1). HttpError: what a failed request delivers, either an HttpDataError or an error of
// the transport itself (cancelled -999, offline -1009, an unsuccessful status ...); a consumer asks
// dataError() to tell them apart.

#include <QString>
#include <QtGlobal>

#include <optional>

class HttpDataError
{
public:
    HttpDataError(qint64 code, const QString &message) : code(code), message(message) {}

    std::optional<qint64> code;
    std::optional<QString> message;

    QString description() const;
};

class HttpError
{
public:
    static HttpError data(const HttpDataError &error);
    static HttpError transport(int code, const QString &description, std::optional<int> httpStatus = {});

    bool isDataError() const { return m_data.has_value(); }
    // The HttpDataError when this is one; nullptr for a transport error.
    const HttpDataError *dataError() const { return m_data ? &*m_data : nullptr; }
    // The HttpDataError's code, or the transport code.
    qint64 code() const;
    // The status of the HTTP answer when the transport failed on it (downloads, requests).
    std::optional<int> httpStatus() const { return m_httpStatus; }
    bool isCancelled() const;
    // A text for logs and messages; never holds the request's parameters.
    QString description() const;

private:
    std::optional<HttpDataError> m_data;
    int m_transportCode = 0;
    QString m_description;
    std::optional<int> m_httpStatus;
};
