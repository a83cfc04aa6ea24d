#pragma once

// Tests on one Unicode scalar value. The emoji test is a fixed set of ranges, applied as they
// stand: it also admits letter-like symbols, arrows and variation selectors, and leaves out
// U+1F780..U+1F8FF and everything from U+1FA00 on.
class UnicodeScalar
{
public:
    UnicodeScalar() = delete;

    static bool isEmoji(char32_t value);
    // Exactly U+200D ZERO WIDTH JOINER.
    static bool isZeroWidthJoiner(char32_t value);
};
