#pragma once

#include <QtGlobal>

class QTextDocument;

// Measures of formatted text (a QTextDocument keeps its own fonts and formats).
class AttributedString
{
public:
    AttributedString() = delete;

    // The height of the text laid out at `width` (no document margin), unrounded.
    static qreal heightWithConstrainedWidth(const QTextDocument &text, qreal width);
};
