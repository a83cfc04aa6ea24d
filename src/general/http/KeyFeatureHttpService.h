#pragma once
// Usage events: a list of KeyFeature records posted to "/Public/kv" as the pretty-printed JSON
// text "json_str". The outcome reaches only the delegate.

#include "general/http/HttpService.h"

#include <QList>

struct KeyFeature
{
    enum class FeatureSubType { event };
    static QString rawValue(FeatureSubType type);
    static std::optional<FeatureSubType> featureSubType(const QString &rawValue);

    KeyFeature(const QString &key, const QString &value);

    QString key;
    QString value;
    QString type; // "mac/teacher/<version>/event"
};

class KeyFeatureHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit KeyFeatureHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/Public/kv"); }

    void makePoint(const QList<KeyFeature> &features);
    void makePointWhenLogin();
    void makePointWhenLogout();
    void makePointWhenEnterClassWithLessonid(const QString &lessonId);
    void makePointWhenExitClassWithLessonid(const QString &lessonId);

private:
    void send(const QList<KeyFeature> &features, bool signedOutAlert);
};
