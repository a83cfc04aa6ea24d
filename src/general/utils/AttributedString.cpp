/*
 * Measures the height on a clone, because setting the margin and width would otherwise change the
 * caller's document.
 */
#include "general/utils/AttributedString.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <memory>

qreal AttributedString::heightWithConstrainedWidth(const QTextDocument &text, qreal width)
{
    std::unique_ptr<QTextDocument> copy(text.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(width);
    return copy->documentLayout()->documentSize().height();
}
