#pragma once
// Shared parts of the board's tests: PDFs written with QPdfWriter (text, vector art and a picture
// on every page), malformed PDFs, and a recorder of page changes.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "support/GeometryPrinters.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QMouseEvent>
#include <QObject>
#include <QPageSize>
#include <QPainter>
#include <QPair>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <cmath>

namespace boardtest {

// Writes a PDF with a page of each size (in points); page i says "Page i+1".
inline bool writeSamplePdf(const QString &path, const QList<QSizeF> &pageSizes)
{
    if (pageSizes.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(pageSizes.first(), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("board tests"));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QImage picture(120, 80, QImage::Format_RGB32);
    for (qsizetype i = 0; i < pageSizes.size(); ++i) {
        const QSizeF pagePoints = pageSizes[i];
        if (i > 0) {
            writer.setPageSize(QPageSize(pagePoints, QPageSize::Point));
            writer.newPage();
        }
        const QRectF page(QPointF(0, 0), pagePoints);
        QFont font = painter.font();
        font.setPointSizeF(std::max(4.0, pagePoints.height() / 20));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(page.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Page %1\nThe quick brown fox jumps over the lazy dog.").arg(i + 1));
        painter.setPen(QPen(QColor(40, 90, 200), 3));
        painter.setBrush(QColor(240, 200, 80));
        painter.drawEllipse(QRectF(page.width() * 0.2, page.height() * 0.4, page.width() * 0.3, page.height() * 0.2));
        painter.drawLine(QPointF(0, page.height()), QPointF(page.width(), page.height() * 0.6));
        picture.fill(QColor::fromHsv((i * 37) % 360, 160, 230));
        QPainter picturePainter(&picture);
        picturePainter.fillRect(10, 10, 40, 40, Qt::darkGreen);
        picturePainter.end();
        painter.drawImage(QRectF(page.width() * 0.6, page.height() * 0.7, page.width() * 0.3, page.height() * 0.15),
                          picture);
    }
    return painter.end();
}

// Writes a PDF of `pages` pages of `pagePoints` each.
inline bool writeSamplePdf(const QString &path, int pages, const QSizeF &pagePoints = QSizeF(595, 842))
{
    return writeSamplePdf(path, QList<QSizeF>(pages, pagePoints));
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A minimal hand-written PDF with one page of the given media box.
inline QByteArray pdfWithMediaBox(const QByteArray &mediaBox)
{
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    auto object = [&](const QByteArray &text) {
        offsets.append(int(body.size()));
        body += text;
    };
    object("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    object("2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n");
    object("3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] >> endobj\n");
    const int xref = int(body.size());
    body += "xref\n0 4\n0000000000 65535 f \n";
    for (int offset : offsets)
        body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

// Records the page changes it is told of.
class PageChangeRecorder : public QObject, public LearnPDFPageChangeDelegate
{
public:
    void pageChangedWithOldpage(int oldpage, int newpage) override { changes.append({oldpage, newpage}); }
    QList<QPair<int, int>> changes;
};

// The teacher turns the mouse wheel over `at` (a point of `under`), one notch at a time: notches
// to the right and down (negative ones go left and up). As the window system gives it: passed on
// to the parents until one takes it.
inline void turnWheel(QWidget *under, const QPointF &at, const QPoint &notches)
{
    auto turn = [&](const QPoint &delta, int times) {
        for (int i = 0; i < times; ++i) {
            QWheelEvent event(at, under->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&event);
            QApplication::instance()->notify(under, &event);
        }
    };
    turn(QPoint(notches.x() > 0 ? -120 : 120, 0), std::abs(notches.x()));
    turn(QPoint(0, notches.y() > 0 ? -120 : 120), std::abs(notches.y()));
}

inline void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A press and a release with the left button, at a point of the widget.
inline void press(QWidget *widget, const QPointF &at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

} // namespace boardtest
