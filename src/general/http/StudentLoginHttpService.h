#pragma once

#include "general/http/LoginHttpService.h"

// The student client's sign-in: the same request, as student4Mac at "/PcStudents/login".
class StudentLoginHttpService : public LoginHttpService
{
    Q_OBJECT

public:
    explicit StudentLoginHttpService(QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("/PcStudents/login"); }
};
