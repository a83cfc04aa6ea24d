/*
 * Loads recorded answers and inline JSON snippets as Qt JSON values for the record tests. A read
 * or parse failure is only a non-fatal expectation, so the caller continues with an empty object
 * or an undefined value.
 */
#include "ModelFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace modelfixtures {

QJsonObject answer(const QString &fileName)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/models/fixtures/") + fileName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << fileName.toStdString();
    return document.object();
}

QJsonValue data(const QString &fileName)
{
    return answer(fileName).value(QStringLiteral("data"));
}

QJsonValue value(const char *json)
{
    // The brackets allow a bare scalar: `'sig'` becomes `["sig"]`. Since each apostrophe is
    // replaced, a snippet cannot contain one inside its text.
    QByteArray text = QByteArray("[") + json + "]";
    text.replace('\'', '"');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array().at(0);
}

QJsonObject object(const char *json)
{
    const QJsonValue parsed = value(json);
    EXPECT_TRUE(parsed.isObject()) << json;
    return parsed.toObject();
}

} // namespace modelfixtures
