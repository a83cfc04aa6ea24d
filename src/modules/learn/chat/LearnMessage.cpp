/*
 * Each function checks the range of a raw integer before casting it, so an integer without a case
 * gives nullopt and not an undeclared enum value.
 */
#include "modules/learn/chat/LearnMessage.h"

std::optional<MessageRelation> messageRelationFromRaw(int64_t raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<MessageRelation>(raw);
}

std::optional<MessageType> messageTypeFromRaw(int64_t raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<MessageType>(raw);
}

std::optional<MessageState> messageStateFromRaw(int64_t raw)
{
    // Only three states exist, so 3 is refused here.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<MessageState>(raw);
}
