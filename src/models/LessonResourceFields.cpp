/*
 * Fills the fields that PDF, audio and video records share.
 */
#include "models/LessonResourceFields.h"

#include "general/utils/Dictionary.h"

template <ResourceType Kind> void LessonResourceFields<Kind>::readCommonKeys(const QJsonObject &json)
{
    m_id = Dictionary::string(json, QStringLiteral("id"));
    m_mid = Dictionary::string(json, QStringLiteral("mid"));
    m_name = Dictionary::string(json, QStringLiteral("name"));
    m_path = Dictionary::string(json, QStringLiteral("path"));
    m_md5 = Dictionary::string(json, QStringLiteral("md5"));
}

// The template body is in this source file, so each kind used elsewhere needs an instantiation
// here to link.
template class LessonResourceFields<ResourceType::pdf>;
template class LessonResourceFields<ResourceType::audio>;
template class LessonResourceFields<ResourceType::video>;
