/*
 * Reads the two texts by separate lookups; when ModelJson finds no object, both optionals stay
 * unset.
 */
#include "models/AgoraInfo.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

AgoraInfo::AgoraInfo(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    sig_key = Dictionary::string(*dict, QStringLiteral("sig_key"));
    expired_time = Dictionary::string(*dict, QStringLiteral("expired_time"));
}
