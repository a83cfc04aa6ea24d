/*
 * Packs usage events into one JSON text and posts it as a single form field. The makePoint methods
 * build KeyFeature records and hand them to send(), which also decides whether a 401 may bring up
 * the signed-out alert. No completion is passed, so callers learn the outcome through the
 * delegate.
 */
#include "general/http/KeyFeatureHttpService.h"

#include "general/http/HttpSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString KeyFeature::rawValue(FeatureSubType type)
{
    Q_UNUSED(type)
    return QStringLiteral("event");
}

// Inverse of rawValue(): "event" gives the enum value, any other text gives nullopt.
std::optional<KeyFeature::FeatureSubType> KeyFeature::featureSubType(const QString &rawValue)
{
    if (rawValue == QLatin1String("event"))
        return FeatureSubType::event;
    return std::nullopt;
}

// The version is read when the record is built, not when it is sent: version 2.1.0 gives the type
// "mac/teacher/2.1.0/event".
KeyFeature::KeyFeature(const QString &key, const QString &value)
    : key(key)
    , value(value)
    , type(
          QStringLiteral("mac/teacher/%1/%2").arg(HttpSession::shared().appVersion_(), rawValue(FeatureSubType::event)))
{
}

void KeyFeatureHttpService::makePoint(const QList<KeyFeature> &features)
{
    send(features, true);
}

// One request carries the whole list; an empty list is still posted, as an empty JSON array. The
// options keep replacesPending at its default of true, so a second event sent from the same object
// cancels one that is still running.
void KeyFeatureHttpService::send(const QList<KeyFeature> &features, bool signedOutAlert)
{
    QJsonArray array;
    for (const KeyFeature &feature : features)
        array.append(QJsonObject{{QStringLiteral("key"), feature.key},
                                 {QStringLiteral("value"), feature.value},
                                 {QStringLiteral("type"), feature.type}});
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    RequestOptions options;
    options.signedOutAlert = signedOutAlert;
    request(name(), HttpMethod::POST, Parameters{{QStringLiteral("json_str"), text}}, {}, options);
}

void KeyFeatureHttpService::makePointWhenLogin()
{
    makePoint({KeyFeature(QStringLiteral("user/login"), QStringLiteral("1"))});
}

void KeyFeatureHttpService::makePointWhenLogout()
{
    // The sign-out report never brings up the signed-out alert: its 401 would sign out again.
    send({KeyFeature(QStringLiteral("user/logout"), QStringLiteral("0"))}, false);
}

void KeyFeatureHttpService::makePointWhenEnterClassWithLessonid(const QString &lessonId)
{
    makePoint({KeyFeature(QStringLiteral("class/join"), lessonId)});
}

void KeyFeatureHttpService::makePointWhenExitClassWithLessonid(const QString &lessonId)
{
    makePoint({KeyFeature(QStringLiteral("class/exit"), lessonId)});
}
