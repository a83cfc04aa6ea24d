/*
 * Fills a teacher record from a JSON object, the members shared with students first.
 */
#include "models/Teacher.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

Teacher::Teacher(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    readUserProtocolFields(*this, d);
    tx_identifier = Dictionary::string(d, QStringLiteral("tx_identifier"));
    tid = Dictionary::string(d, QStringLiteral("tid"));
    // UserProtocol requires this member, but readUserProtocolFields leaves it to the constructor.
    nickname = Dictionary::string(d, QStringLiteral("nickname"));
    txid = Dictionary::string(d, QStringLiteral("txid"));
}
