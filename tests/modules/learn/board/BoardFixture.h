#pragma once
// A teaching board over a five-page courseware PDF (600 × 800 points) in a 900 × 650 window, its
// signalling layer over fake kits, the media facade pointed at the same kits; and what the teacher
// does with the mouse on it: the wheel, the scroll bars and strokes.

#include "general/utils/Preferences.h"
#include "general/views/LearnButton.h"
#include "models/LessonPdf.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/im/LearnIMWireStroke.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace boardtest {

// A press, moves and a release with the left button, at points of the widget.
inline void drag(QWidget *widget, const QList<QPointF> &points)
{
    auto send = [widget](QEvent::Type type, const QPointF &at) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, points.first());
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        send(QEvent::MouseMove, points[i]);
    send(QEvent::MouseButtonRelease, points.last());
}

// A scroll bar's groove or handle (SC_ScrollBarGroove, SC_ScrollBarSlider), as the style draws it.
inline QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

class BoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        ASSERT_TRUE(writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), pageSizes()));
        layer.user.teacherId = QStringLiteral("10001");
        LearnIMUtil::setClassroomLayerForTesting(layer.im.get());
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m1"));
        pdf.setPath(QStringLiteral("http://127.0.0.1:9/lesson.pdf"));
        window.resize(900, 650);
        controller = new PVPDFController(*layer.session, pdf, &window);
        controller->setGeometry(window.rect());
        board = new PVInteractiveController(*layer.session, &window);
        board->lesson = lesson();
        board->pdfController = controller;
        controller->pageChangeDelegate = board;
        board->setGeometry(window.rect());
        board->loadViewIfNeeded();
        window.show();
        drain();
        ASSERT_TRUE(controller->document());
        layer.joinClass();
    }
    void TearDown() override
    {
        delete board;
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
        Preferences::setResourcePath(std::nullopt);
    }
    // The courseware's pages, in points.
    virtual QList<QSizeF> pageSizes() const { return QList<QSizeF>(5, QSizeF(600, 800)); }
    // The lesson the classroom gives the board before its view loads.
    virtual std::optional<ScheduleLesson> lesson() const { return std::nullopt; }

    QString label() const { return board->toolbar()->pageLabel()->text(); }
    // The pen taken and the courseware two zoom steps in: the first page's layer scrolls both ways.
    LearnScrollView *penAtTwoZoomSteps()
    {
        board->pen()->click();
        board->zoomIn();
        board->zoomIn();
        drain();
        return board->pages()->paintScollViews.value(0);
    }
    bool shown(int page) const
    {
        LearnScrollView *scroll = board->pages()->paintScollViews.value(page);
        return scroll && scroll->isVisible();
    }
    // The channel messages sent so far, as "type:data", then forgets them.
    QStringList sent()
    {
        QStringList messages;
        for (const QString &call : layer.kit.takeCalls()) {
            if (!call.startsWith(QStringLiteral("messageChannelSend(")))
                continue;
            QString body = call.mid(19, call.size() - 20);
            body = body.mid(body.indexOf(',') + 1);
            body = body.left(body.lastIndexOf(','));
            const QJsonObject envelope = QJsonDocument::fromJson(body.toUtf8()).object();
            QJsonValue data = envelope.value(QStringLiteral("data"));
            if (data.isString())
                data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
            messages.append(QString::number(envelope.value(QStringLiteral("type")).toInteger()) + ':'
                            + QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)));
        }
        return messages;
    }

    // The courseware's place at its scale: where the shown page's layer is scrolled to when in step.
    QPointF coursewarePlace() const
    {
        const LearnPDFView *pdf = controller->pdfView();
        return pdf->visibleDocumentOrigin() * pdf->scaleFactor();
    }
    // Whether the layer's place is the courseware's, within a pixel (a courseware centred on an
    // axis is not scrolled along it).
    ::testing::AssertionResult inStep(const LearnScrollView *scroll) const
    {
        const QPointF at = scroll->documentVisibleOrigin();
        const QPointF place(std::max(0.0, coursewarePlace().x()), std::max(0.0, coursewarePlace().y()));
        if (std::abs(at.x() - place.x()) <= 1 && std::abs(at.y() - place.y()) <= 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the layer at " << at.x() << "," << at.y() << ", the courseware at " << place.x() << "," << place.y();
    }
    // The page point (fractions of the page) under a point of the window.
    QPointF pagePointAt(const QPointF &inWindow) const
    {
        const LearnPDFView *pdf = controller->pdfView();
        const QRectF frame = *controller->pageFrame();
        const QPointF topLeft = pdf->mapTo(&window, QPointF(frame.x(), pdf->height() - frame.y() - frame.height()));
        const QPointF offset = inWindow - topLeft;
        return {offset.x() / frame.width(), offset.y() / frame.height()};
    }
    // Draws a short stroke with the mouse on `page` from a point of the window, which must be over
    // it; returns the page point of its first point as sent to the class.
    std::optional<QPointF> drawAt(LearnPaintView *page, const QPointF &inWindow)
    {
        QWidget *under = window.childAt(inWindow.toPoint());
        EXPECT_EQ(under, page) << "the layer is under the pointer";
        if (under != page)
            return std::nullopt;
        sent();
        const QPointF at = page->mapFrom(&window, inWindow);
        drag(page, {at, at + QPointF(-12, -8), at + QPointF(-24, -16)});
        drain();
        for (const QString &message : sent()) {
            if (!message.startsWith(QStringLiteral("300:")))
                continue;
            const auto stroke =
                LearnIMWire::StrokeMessage::fromData(QJsonDocument::fromJson(message.mid(4).toUtf8()).object());
            if (stroke && !stroke->element.ptArray.isEmpty())
                return LearnIMEncoding::unpackPoint(stroke->element.ptArray.first());
        }
        ADD_FAILURE() << "no stroke was sent";
        return std::nullopt;
    }
    // The teacher turns the mouse wheel over a point of the window, one notch at a time: notches
    // to the right and down (negative ones go left and up).
    void wheelAt(const QPointF &inWindow, const QPoint &notches)
    {
        QWidget *under = window.childAt(inWindow.toPoint());
        ASSERT_TRUE(under);
        turnWheel(under, under->mapFrom(&window, inWindow), notches);
    }
    // The teacher drags a scroll bar's handle as far as it goes.
    static void dragToTheEnd(QScrollBar *bar)
    {
        const QPointF from = QRectF(scrollBarPart(bar, QStyle::SC_ScrollBarSlider)).center();
        const QPointF to = bar->orientation() == Qt::Horizontal ? QPointF(bar->width() + 40, from.y())
                                                                : QPointF(from.x(), bar->height() + 40);
        drag(bar, {from, (from + to) / 2, to, to});
    }

    QTemporaryDir root;
    imtest::Layer layer;
    QWidget window;
    PVPDFController *controller = nullptr;
    QPointer<PVInteractiveController> board;
};

} // namespace boardtest
