#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One posted notification: its name, the object it is about (a QObject* or a map, wrapped in a
// QVariant; invalid when none) and extra information.
struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};
