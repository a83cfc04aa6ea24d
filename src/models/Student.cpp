/*
 * Builds a student record from a JSON value and derives the gender texts from it. The constructor
 * lets readUserProtocolFields fill the members shared with teachers, then reads the student's own
 * texts. The word, the label and the placeholder picture all go through genderCode, so one parsing
 * rule decides all three.
 */
#include "models/Student.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

#include <QRegularExpression>

Student::Student(const QJsonValue &json)
{
    // When the value yields no object, all the members stay unset.
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    const auto text = [&d](const char *key) { return Dictionary::string(d, QLatin1String(key)); };

    readUserProtocolFields(*this, d);
    gender = text("gender");
    level = text("level");
    age_duration = text("age_duration");
    level_en = text("level_en");
    introduction = text("introduction");
    correction = text("correction");
    teaching_material = text("teaching_material");
    speaking_pace = text("speaking_pace");
    speaking_time = text("speaking_time");
    personal_requirement = text("personal_requirement");
    notes = text("notes");
    occupation = text("occupation");
    tags = text("tags");
    sid = text("sid");
    nickname = text("nickname");
    like_num = text("like_num");
    pic = text("pic");
    age = text("age");
    grd_level = text("grd_level");
    txid = text("txid");
}

std::optional<qint64> Student::genderCode() const
{
    if (!gender)
        return std::nullopt;
    // Checked before the conversion because toLongLong skips leading spaces: "+1" and "01" give 1,
    // while " 1" gives no code.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(*gender).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Digits too large for qint64 pass the pattern but fail here, such as 9223372036854775808.
    const qint64 code = gender->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return code;
}

QString Student::genderWord() const
{
    const auto code = genderCode();
    // An empty optional equals no number, so a missing code falls through to the last return.
    if (code == 1)
        return QStringLiteral("boy");
    if (code == 2)
        return QStringLiteral("girl");
    return QString();
}

QString Student::avatarPlaceholder() const
{
    return genderCode() == 2 ? QStringLiteral("lesson_student_girl") : QStringLiteral("lesson_student_boy");
}

QString Student::genderText() const
{
    const auto code = genderCode();
    if (code == 1)
        return QStringLiteral("男");
    if (code == 2)
        return QStringLiteral("女");
    return QStringLiteral("未知");
}
