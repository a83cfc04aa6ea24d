#pragma once
// A student of a lesson as the service describes them, with the gender texts the student panel
// shows.

#include "models/AgoraInfo.h"
#include "models/Client.h"
#include "models/UserProtocol.h"
#include "models/VideoSDK.h"

#include <QJsonValue>
#include <QString>

#include <optional>

struct Student
{
    std::optional<QString> id;
    std::optional<QString> skype;
    std::optional<QString> qq;
    std::optional<QString> mobile;
    std::optional<QString> email;
    std::optional<QString> avatar;
    std::optional<Client> source;
    std::optional<VideoSDK> sdk_type;
    std::optional<AgoraInfo> agorainfo;
    std::optional<double> time;
    std::optional<QString> gender;
    std::optional<QString> level;
    std::optional<QString> age_duration;
    std::optional<QString> level_en;
    std::optional<QString> introduction;
    std::optional<QString> correction;
    std::optional<QString> teaching_material;
    std::optional<QString> speaking_pace;
    std::optional<QString> speaking_time;
    std::optional<QString> personal_requirement;
    std::optional<QString> notes;
    std::optional<QString> occupation;
    std::optional<QString> tags;
    std::optional<QString> sid;
    std::optional<QString> nickname;
    std::optional<QString> like_num;
    std::optional<QString> pic;
    std::optional<QString> age;
    std::optional<QString> grd_level;
    std::optional<QString> txid;

    Student() = default;
    explicit Student(const QJsonValue &json);

    // "boy" for gender code 1, "girl" for 2, else empty.
    QString genderWord() const;
    // The picture shown while the avatar loads: the girl's for code 2, the boy's otherwise.
    QString avatarPlaceholder() const;
    // "男" for 1, "女" for 2, else "未知".
    QString genderText() const;

private:
    // `gender` as an optional sign and digits only; anything else is no code.
    std::optional<qint64> genderCode() const;
};

static_assert(UserProtocol<Student>);
