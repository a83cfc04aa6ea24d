#pragma once
// One line of the classroom chat: an own or received text or picture, or a notice. A record is
// shared (std::shared_ptr) by every holder, so a change of its state is seen by all of them.

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

enum class MessageRelation : int { Teacher = 0, Myself = 1, Other = 2, Alert = 3 };
enum class MessageType : int { Text = 0, Image = 1, Audio = 2, Video = 3 };
enum class MessageState : int { Success = 0, Failure = 1, Sending = 2 };

// The case with that raw value, none for any other integer.
std::optional<MessageRelation> messageRelationFromRaw(int64_t raw);
std::optional<MessageType> messageTypeFromRaw(int64_t raw);
std::optional<MessageState> messageStateFromRaw(int64_t raw);

inline size_t qHash(MessageRelation v, size_t seed = 0)
{
    return ::qHash(static_cast<int>(v), seed);
}
inline size_t qHash(MessageType v, size_t seed = 0)
{
    return ::qHash(static_cast<int>(v), seed);
}
inline size_t qHash(MessageState v, size_t seed = 0)
{
    return ::qHash(static_cast<int>(v), seed);
}

class LearnMessage
{
public:
    LearnMessage() = default;

    QString avatar;
    QString content;
    QString nickname = QStringLiteral("morv77");
    MessageRelation relation = MessageRelation::Teacher;
    MessageType type = MessageType::Text;
    std::optional<QImage> image;
    MessageState msgState = MessageState::Sending;
    QString time;
    int64_t msgId = -1;
};

using LearnMessagePtr = std::shared_ptr<LearnMessage>;
