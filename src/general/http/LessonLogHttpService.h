/*
 * Posts that a class was entered or left and returns the posted parameters at once, before any
 * answer. The outcome reaches only the delegate.
 */
#pragma once

#include "general/http/HttpService.h"

#include <QMap>

#include <optional>

// These numbers are sent as "io_type", so they must not be renumbered.
enum class IOType : qint8 { enter = 0, exit = 1 };

// Any other number, such as 2, gives nullopt instead of an unnamed enum value.
inline std::optional<IOType> IOTypeFromRawValue(int raw)
{
    if (raw == 0)
        return IOType::enter;
    if (raw == 1)
        return IOType::exit;
    return std::nullopt;
}

class LessonLogHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit LessonLogHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcClass/classIo"); }

    // Sends the move and returns the parameters it sent.
    QMap<QString, QString> sendLessonIO(const QString &cid, IOType ioType)
    {
        // For cid "42" and exit this holds "cid" = "42" and "io_type" = "1".
        const QMap<QString, QString> parameters{{QStringLiteral("cid"), cid},
                                                {QStringLiteral("io_type"), QString::number(static_cast<int>(ioType))}};
        Parameters sent;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            sent.insert(it.key(), it.value());
        postRequestWithUrlString(name(), sent);
        return parameters;
    }
};
