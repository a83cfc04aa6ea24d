#pragma once
// The pen colour the board, its paint views and the text input draw with. What a class leaves on
// its pages and the measures of its document (held strokes, page count, scale, page height, font
// size) are in the class's board model, in its ClassroomSession.

#include <QString>

#include <QColor>

class LearnGlobalInfo
{
public:
    // The process's one instance, created on first use.
    static LearnGlobalInfo *instance();

    LearnGlobalInfo() = default;
    LearnGlobalInfo(const LearnGlobalInfo &) = delete;
    LearnGlobalInfo &operator=(const LearnGlobalInfo &) = delete;

    QColor color = Qt::red;
};
