/*
 * Builds the two kinds of request error and reads them back; whether m_data is set decides which
 * half of the object counts.
 */
#include "general/http/HttpDataError.h"

#include "general/http/HttpErrorCode.h"

QString HttpDataError::description() const
{
    return QStringLiteral("{code = %1, message = %2}")
        .arg(code ? QString::number(*code) : QStringLiteral("nil"), message.value_or(QString()));
}

HttpError HttpError::data(const HttpDataError &error)
{
    HttpError e;
    e.m_data = error;
    return e;
}

HttpError HttpError::transport(int code, const QString &description, std::optional<int> httpStatus)
{
    HttpError e;
    e.m_transportCode = code;
    e.m_description = description;
    e.m_httpStatus = httpStatus;
    return e;
}

qint64 HttpError::code() const
{
    // A data error without a code reads as -1, so callers have an integer to compare either way.
    if (m_data)
        return m_data->code.value_or(HttpErrorCode::Login::unknown);
    return m_transportCode;
}

bool HttpError::isCancelled() const
{
    // An answer whose own errorCode is -999 is still a data error, not a cancellation.
    return !m_data && m_transportCode == HttpErrorCode::Transport::cancelled;
}

QString HttpError::description() const
{
    if (m_data)
        return m_data->description();
    return QStringLiteral("%1 (%2)").arg(m_description).arg(m_transportCode);
}
