#include "models/Teacher.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

Teacher::Teacher(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    id = Dictionary::string(d, QStringLiteral("id"));
    skype = Dictionary::string(d, QStringLiteral("skype"));
    qq = Dictionary::string(d, QStringLiteral("qq"));
    mobile = Dictionary::string(d, QStringLiteral("mobile"));
    email = Dictionary::string(d, QStringLiteral("email"));
    // An "avatar" text wins even when empty; "pic" only stands in when there is none.
    avatar = Dictionary::string(d, QStringLiteral("avatar"));
    if (!avatar)
        avatar = Dictionary::string(d, QStringLiteral("pic"));
    if (const auto code = ModelJson::byteCode(d, QStringLiteral("source")))
        source = clientFromRawValue(*code);
    if (const auto code = ModelJson::byteCode(d, QStringLiteral("sdk_type")))
        sdk_type = videoSDKFromRawValue(*code);
    agorainfo = AgoraInfo(d.value(QStringLiteral("agorainfo")));
    time = Dictionary::doubleValue(d, QStringLiteral("time"));
    tx_identifier = Dictionary::string(d, QStringLiteral("tx_identifier"));
    tid = Dictionary::string(d, QStringLiteral("tid"));
    nickname = Dictionary::string(d, QStringLiteral("nickname"));
    txid = Dictionary::string(d, QStringLiteral("txid"));
}
