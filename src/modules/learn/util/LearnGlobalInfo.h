#pragma once
// Drawing and display settings shared by the board, its paint views, the text input and the PDF
// controller: the pen colour, the font size and the page measures, kept for the run. The board
// model of a class (held strokes, page count, what each member left) is in its ClassroomSession.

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
    double pdfscale = 1.0;
    double pdfHeight = 1.0;
    double fontSize = 14.0;
};
