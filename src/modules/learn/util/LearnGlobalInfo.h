#pragma once
// Classroom-wide drawing and display state shared by the board, its paint views, the text input
// and the PDF controller. The pen colour, font size and page measures are process-wide; the remote
// board model (the strokes held until their page's drawing layer exists, the number of pages and
// what each member has left) belongs to the class that is open (ClassroomSession) and ends with it.

#include "modules/learn/util/LearnBoardModel.h"
#include "modules/learn/util/LearnIMMessage.h"

#include <QString>

#include <QColor>
#include <QList>
#include <QMap>

#include <cstdint>
#include <optional>

class ClassroomSession;

class LearnGlobalInfo
{
public:
    // The process's one instance, created on first use. It drops its held strokes when a class
    // closes ("LearningClassClosed").
    static LearnGlobalInfo *instance();

    LearnGlobalInfo() = default;
    LearnGlobalInfo(const LearnGlobalInfo &) = delete;
    LearnGlobalInfo &operator=(const LearnGlobalInfo &) = delete;

    QColor color = Qt::red;
    double pdfscale = 1.0;
    double pdfHeight = 1.0;
    double fontSize = 14.0;

    // Page index (0-based) to the strokes held for it, in arrival order: those of the open class.
    QMap<int64_t, QList<LearnIMMessage>> &unHandledHighlightMessages() { return m_strokes->byPage; }
    const QMap<int64_t, QList<LearnIMMessage>> &unHandledHighlightMessages() const { return m_strokes->byPage; }
    // Pages of the document on show; 0 while unknown. Pages received beyond it are dropped.
    int64_t pageCount() const { return m_strokes->pageCount; }
    void setPageCount(int64_t count) { m_strokes->pageCount = count; }

    bool isPageInDocument(int64_t wirePage) const { return m_strokes->isPageInDocument(wirePage); }
    // The open class's board model (see LearnBoardModel).
    LearnBoardModel &board() { return *m_strokes; }
    bool holdStroke(const LearnIMMessage &message) { return m_strokes->hold(message); }
    std::optional<QList<LearnIMMessage>> takeHeldStrokes(int64_t pageIndex) { return m_strokes->take(pageIndex); }
    void eraseHeldStrokes(int64_t pageIndex, const std::optional<QString> &senderId = std::nullopt)
    {
        m_strokes->erase(pageIndex, senderId);
    }
    void clearHeldStrokes() { m_strokes->clear(); }
    int heldStrokeCount() const { return m_strokes->count(); }

private:
    friend class ClassroomSession;
    // Strokes received while no class is open; emptied whenever a class ends.
    LearnBoardModel m_between;
    LearnBoardModel *m_strokes = &m_between;
};
