#pragma once
// The six stored fields behind the LessonResource interface, shared by the PDF, audio and video
// records. `Kind` is the kind a new record starts with.

#include "general/utils/LessonResource.h"
#include "general/utils/ResourceType.h"

#include <QJsonObject>
#include <QString>

#include <optional>

template <ResourceType Kind> class LessonResourceFields : public LessonResource
{
public:
    std::optional<QString> id() const override { return m_id; }
    void setId(const std::optional<QString> &id) override { m_id = id; }
    std::optional<QString> mid() const override { return m_mid; }
    void setMid(const std::optional<QString> &mid) override { m_mid = mid; }
    std::optional<QString> name() const override { return m_name; }
    void setName(const std::optional<QString> &name) override { m_name = name; }
    std::optional<ResourceType> type() const override { return m_type; }
    void setType(const std::optional<ResourceType> &type) override { m_type = type; }
    std::optional<QString> path() const override { return m_path; }
    void setPath(const std::optional<QString> &path) override { m_path = path; }
    std::optional<QString> md5() const override { return m_md5; }
    void setMd5(const std::optional<QString> &md5) override { m_md5 = md5; }

protected:
    LessonResourceFields() = default;

    // "id", "mid", "name", "path" and "md5" as texts; the kind stays as it is.
    void readCommonKeys(const QJsonObject &json);

private:
    std::optional<QString> m_id;
    std::optional<QString> m_mid;
    std::optional<QString> m_name;
    std::optional<ResourceType> m_type = Kind;
    std::optional<QString> m_path;
    std::optional<QString> m_md5;
};

extern template class LessonResourceFields<ResourceType::pdf>;
extern template class LessonResourceFields<ResourceType::audio>;
extern template class LessonResourceFields<ResourceType::video>;
