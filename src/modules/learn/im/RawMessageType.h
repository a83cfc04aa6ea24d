/*
 * Gives each signalling message type its numeric code and converts both ways. Incoming codes pass
 * through rawMessageTypeFromCode, which filters out unlisted numbers; rawMessageTypeCode does the
 * plain cast back.
 */
#pragma once
// The type codes of the classroom's signalling messages ("type" of the envelope).

#include <QHashFunctions>
#include <QtGlobal>

#include <cstdint>
#include <optional>

enum class RawMessageType : uint32_t {
    LEARN_MESSAGE_PLAIN = 1,
    LEARN_MESSAGE_IMAGE = 2,
    LEARN_MESSAGE_ASK = 101,
    LEARN_MESSAGE_INVITE = 102,
    LEARN_MESSAGE_ENTER = 103,
    LEARN_MESSAGE_EXIT = 104,
    LEARN_MESSAGE_SWITCH_ASK = 105,
    LEARN_MESSAGE_SWITCH_CONFIRM = 106,
    LEARN_MESSAGE_PLAYSOUND = 108,
    LEARN_MESSAGE_WHITEBOARD_PAGE = 301,
    LEARN_MESSAGE_WHITEBOARD_LINE = 302,
    LEARN_MESSAGE_WHITEBOARD_ERASE = 303,
    LEARN_MESSAGE_WHITEBOARD_LINE_SEND = 300,
    LEARN_MESSAGE_DRAWTEXT = 304,
    LEARN_MESSAGE_SCREENSHARE = 401,
    LEARN_PERMISSON_CONTROL = 402,
    LEARN_MESSAGE_ENCOURAGE = 403,
    LEARN_HIGHLIGHT_USER = 404,
};

// The type of a code; nothing for a code that is not in the table.
inline std::optional<RawMessageType> rawMessageTypeFromCode(int64_t code)
{
    // The enum could hold any 32-bit value, so the cast alone would let 107 through; a new
    // enumerator needs its case here too. Switching on the full int64_t keeps 4294967297 from
    // wrapping round to 1.
    switch (code) {
    case 1:
    case 2:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 108:
    case 300:
    case 301:
    case 302:
    case 303:
    case 304:
    case 401:
    case 402:
    case 403:
    case 404:
        return static_cast<RawMessageType>(code);
    default:
        return std::nullopt;
    }
}

inline uint32_t rawMessageTypeCode(RawMessageType type)
{
    return static_cast<uint32_t>(type);
}

// Found through the argument's namespace when the type is a QHash key.
inline size_t qHash(RawMessageType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint32_t>(type), seed);
}
