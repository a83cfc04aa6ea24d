/*
 * Turns presses on a page layer into text items. paintViewClickWithPoint receives the presses: it
 * commits or drops the entry that is open, then opens a new one if the text tool is on.
 * handleInputTextView does the commit: it takes the entry off the layer, copies its on-screen line
 * breaks into the text, adds the item to the session's board and passes it to `sender`.
 * m_paintview and m_textinputing carry the state between presses, while the entry itself is found
 * as a direct child of the layer.
 */
#include "modules/learn/board/LearnBoardText.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/session/LearnSingleDraw.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool isEmoji(char32_t scalar)
{
    return scalar == 0x3030 || scalar == 0x00AE || scalar == 0x00A9 || (scalar >= 0x1D000 && scalar <= 0x1F77F)
           || (scalar >= 0x2100 && scalar <= 0x27BF) || (scalar >= 0xFE00 && scalar <= 0xFE0F)
           || (scalar >= 0x1F900 && scalar <= 0x1F9FF);
}

// Joins a surrogate pair into one scalar: 0xD83D followed by 0xDE00 gives 0x1F600. An unpaired
// half comes back as its own value. `at` has to lie inside the text.
char32_t scalarAt(const QString &text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

// Inside the frame with its left and top edges, without its right and bottom ones.
bool insideFrame(const QRectF &frame, const QPointF &point)
{
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
           && point.y() < frame.bottom();
}

} // namespace

LearnBoardText::LearnBoardText(ClassroomSession &session, QObject *parent) : QObject(parent), m_session(session) {}

LearnTextinputView *LearnBoardText::entry() const
{
    if (!m_paintview || !m_textinputing)
        return nullptr;
    return m_paintview->findChild<LearnTextinputView *>(QString(), Qt::FindDirectChildrenOnly);
}

// With the text tool on, one press outside the entry both commits it and opens the next one at
// `point`; with another tool it only commits. The layer's mouseDownPoint has to hold this press
// already, because handleInputTextView tests that and not `point`.
void LearnBoardText::paintViewClickWithPoint(const QPointF &point, LearnPaintView *layer, bool textinputSelect)
{
    if (m_paintview) {
        if (m_paintview == layer) {
            handleInputTextView();
        } else {
            // An entry open on another page is dropped unsent.
            m_textinputing = false;
            if (auto *old = m_paintview->findChild<LearnTextinputView *>(QString(), Qt::FindDirectChildrenOnly)) {
                old->hide();
                old->deleteLater();
                // deleteLater leaves the widget alive for now, so it is detached at once to keep
                // later child searches on that layer from finding it.
                old->setParent(nullptr);
            }
        }
    }
    if (!textinputSelect)
        return;
    if (m_textinputing) {
        handleInputTextView();
        return;
    }
    openEntry(point, layer);
}

void LearnBoardText::openEntry(const QPointF &point, LearnPaintView *layer)
{
    m_textinputing = true;
    m_paintview = layer;
    // The layer is the parent, which is how entry() and the commit find the widget again.
    auto *entry = new LearnTextinputView(globalInfo ? globalInfo->color : QColor(Qt::red), m_session.board().fontSize(),
                                         QRect(), layer);
    // The entry stays on the layer: never wider than the room to its right, never lower than its
    // bottom edge.
    entry->m_maxSize = QSizeF(layer->width() - point.x() - kEdgeMargin, layer->height() - point.y() - kEdgeMargin);
    entry->setGeometry(QRectF(point.x(), point.y(), 10, std::min(point.y(), entry->m_maxSize.height())).toRect());
    entry->show();
    if (entry->window())
        entry->setFocus(Qt::MouseFocusReason);
}

void LearnBoardText::handleInputTextView()
{
    LearnPaintView *layer = m_paintview;
    if (!layer)
        return;
    auto *entry = layer->findChild<LearnTextinputView *>(QString(), Qt::FindDirectChildrenOnly);
    if (!entry)
        return;
    // Read while the entry is still on the layer: the hit test and the item's rectangle both need
    // layer coordinates.
    const QRectF f = entry->geometry();
    if (insideFrame(f, layer->mouseDownPoint))
        return;
    m_textinputing = false;
    entry->hide();
    entry->setParent(nullptr);
    // With the parent gone this is the sole owner, so the widget is freed on every return below.
    // It has to live on until its document and font size have been read.
    std::unique_ptr<LearnTextinputView> closed(entry);

    const QString s = closed->toPlainText();
    // An empty entry just disappears: no item, nothing sent.
    if (s.isEmpty())
        return;
    const QList<Fragment> fragments = lineFragments(*closed->document(), f.width());
    const QString t = breakLines(s, fragments);
    const double firstHeight = fragments.isEmpty() ? 0 : fragments.first().height;
    // Measuring replaces the closed entry's text, so it has to come after `s` and `fragments` are
    // taken. If the sample line is more than 0.1 higher than the entry's first line, the item
    // moves up by 1: 22 against 19 gives -1, equal heights give 0.
    const double offset =
        textviewFirstlineHeightWithText(QStringLiteral("腻"), closed.get()) - firstHeight > 0.1 ? -1 : 0;

    const QColor color = globalInfo ? globalInfo->color : QColor(Qt::red);
    auto item = std::make_shared<LearnSingleDraw>();
    item->type = DrawType::TEXT;
    item->uid = m_session.user().learnIMUserId;
    item->text = t;
    item->fontSize = closed->fontSize();
    item->stroke.color = color;
    item->textRect = QRectF(f.x() + 5, f.y() + offset, f.width(), f.height());
    const QSizeF page = layer->pdfRect.size();
    // The corners are stored as fractions of the page, independent of zoom. On a page of 800 by
    // 1000, a rectangle at (80, 100) sized 200 by 50 becomes (0.1, 0.1) and (0.35, 0.15). Without
    // a page size the division is skipped and the item is added without points.
    if (page.width() > 0 && page.height() > 0) {
        const QRectF &r = item->textRect;
        item->stroke.points = {QPointF(r.left() / page.width(), r.top() / page.height()),
                               QPointF(r.right() / page.width(), r.bottom() / page.height())};
    }
    // Added before the size check below, so the teacher's own board keeps the text even when it
    // cannot be sent.
    m_session.board().addItem(layer->page, item);

    const QList<uint64_t> ptArray = {layer->formatMessagePoint(item->textRect.topLeft()),
                                     layer->formatMessagePoint(item->textRect.bottomRight())};
    const std::optional<double> fontSize = wireFontSize(m_session.board().pdfHeight());
    if (!fontSize) {
        logWarning(QStringLiteral("text not sent: the page has no height yet"));
        return;
    }
    // Sent for the page of the layer that holds it, whatever page is on show by now.
    if (sender)
        sender(LearnIMEncoding::wirePage(layer->page), ptArray, *fontSize, t, LearnPaintView::convertWithColor(color));
}

QList<LearnBoardText::Fragment> LearnBoardText::lineFragments(const QTextDocument &document, double width)
{
    // Laid out at the entry's own width, as on screen, on a copy of its text.
    std::unique_ptr<QTextDocument> laidOut(document.clone());
    laidOut->setTextWidth(width);
    // Asking for the size makes the document lay itself out, so the line counts read below exist.
    laidOut->size();
    QList<Fragment> fragments;
    for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const bool breakFollows = block.next().isValid();
        if (!layout || layout->lineCount() == 0) {
            // A block's length counts its closing separator. The last block has no typed break
            // behind it, so one is taken off.
            fragments.append({block.position(), block.length() - (breakFollows ? 0 : 1), 0});
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            qsizetype length = line.textLength();
            // textLength leaves the separator out. "abc\nde" on a wide entry gives {0, 4} and {4,
            // 2}, the first including the break; "abcdef" wrapped after three characters gives {0,
            // 3} and {3, 3}.
            if (i == layout->lineCount() - 1 && breakFollows)
                ++length; // the typed line break ends this line
            fragments.append({block.position() + line.textStart(), length, line.height()});
        }
    }
    return fragments;
}

// Walks the text one laid-out line at a time and adds a break where a line ended by wrapping.
// "abcdef" with lines of three becomes "abc\ndef", while "abc\nde" stays as it is because its
// first line already ends in a break. Without fragments the text comes back unchanged.
QString LearnBoardText::breakLines(const QString &s, const QList<Fragment> &fragments)
{
    // Positions count characters as the entry shows them (grapheme clusters), so that no break
    // falls inside a surrogate pair, an emoji and its variation selector, or a joined sequence.
    QList<qsizetype> starts; // where each character begins in `s`, then the end of `s`
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype at = 0; at >= 0 && at < s.size(); at = finder.toNextBoundary())
        starts.append(at);
    starts.append(s.size());
    const qsizetype n = starts.size() - 1;
    // The character index at a UTF-16 offset (a line ending inside a character ends after it).
    auto characterAt = [&starts](qsizetype offset) {
        // For a surrogate pair followed by one letter, `starts` is {0, 2, 3}; offset 1 falls
        // inside the pair and gives index 1, the letter.
        return qsizetype(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
    };
    QStringList t;
    t.reserve(n + fragments.size());
    for (qsizetype c = 0; c < n; ++c)
        t.append(s.mid(starts[c], starts[c + 1] - starts[c]));
    const QString lineBreak(QLatin1Char('\n'));

    qsizetype end = 0;
    // `end` counts characters of `s`, but `t` grows with each insertion, so positions in `t` are
    // shifted by this count.
    qsizetype added = 0;
    qsizetype next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Characters of a line already handled are passed over; the next fragment is looked up
        // only when its end is reached.
        if (i < end)
            continue;
        while (next < fragments.size()
               && characterAt(fragments[next].start + std::max<qsizetype>(fragments[next].length, 0)) <= i)
            ++next;
        if (next >= fragments.size())
            break;
        end = characterAt(fragments[next].start + std::max<qsizetype>(fragments[next].length, 0));
        if (end + added - 3 >= n)
            continue;
        const qsizetype probe = std::max<qsizetype>(end + added - 3, 0);
        if (probe < t.size() && isEmoji(scalarAt(t[probe], 0))) {
            --end;
            if (end > n) {
                t.append(lineBreak);
                break;
            }
        }
        const qsizetype last = end + added - 1;
        if (last >= 0 && last < n && last < t.size() && t[last] != lineBreak && end + added < n) {
            t.insert(end + added, lineBreak);
            ++added;
        }
    }
    return t.join(QString());
}

double LearnBoardText::textviewFirstlineHeightWithText(const QString &text, QTextEdit *textview)
{
    if (!textview || text.isEmpty())
        return 0;
    // Overwrites the view's content and does not restore it, so call this only on a view whose
    // text is no longer needed.
    textview->setPlainText(text);
    const QList<Fragment> lines = lineFragments(*textview->document(), textview->width());
    return lines.isEmpty() ? 0 : lines.first().height;
}

std::optional<double> LearnBoardText::wireFontSize(double pdfHeight)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // heights.
    if (!(pdfHeight > 0) || !std::isfinite(pdfHeight))
        return std::nullopt;
    // A height of 10,000 gives 14 and a height of 700 gives 200. Heights so small that the result
    // is infinite or reaches 9.2e18 give no size.
    const double size = kWireFontScale / pdfHeight;
    if (!std::isfinite(size) || size >= 9.2e18)
        return std::nullopt;
    return size;
}

void LearnBoardText::setEntryColor(const QColor &color)
{
    LearnTextinputView *open = entry();
    if (!open)
        return;
    QPalette textPalette = open->palette();
    textPalette.setColor(QPalette::Text, color);
    open->setPalette(textPalette);
    // A copy of the cursor, taken before selectAll, so that the caret or selection can be put back
    // after the recolouring.
    QTextCursor cursor = open->textCursor();
    open->selectAll();
    open->setTextColor(color);
    open->setTextCursor(cursor);
    // Putting the cursor back brings its own character format, so the colour is set again for what
    // is typed next.
    open->setTextColor(color);
}
