/*
 * Compares a single scalar against fixed values, range ends included, so callers must take a
 * joined sequence apart themselves.
 */
#include "general/utils/UnicodeScalar.h"

bool UnicodeScalar::isEmoji(char32_t v)
{
    if (v == 0x3030 || v == 0x00AE || v == 0x00A9)
        return true;
    return (v >= 0x1D000 && v <= 0x1F77F) || (v >= 0x2100 && v <= 0x27BF) || (v >= 0xFE00 && v <= 0xFE0F)
           || (v >= 0x1F900 && v <= 0x1F9FF);
}

bool UnicodeScalar::isZeroWidthJoiner(char32_t v)
{
    return v == 0x200D;
}
