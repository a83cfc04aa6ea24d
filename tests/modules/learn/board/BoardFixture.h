#pragma once
// A teaching board over a five-page courseware PDF (600 × 800 points) in a 900 × 650 window, its
// signalling layer over fake kits, the media facade pointed at the same kits.

#include "general/utils/Preferences.h"
#include "models/LessonPdf.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace boardtest {

class BoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        ASSERT_TRUE(writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), 5, QSizeF(600, 800)));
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
    // The lesson the classroom gives the board before its view loads.
    virtual std::optional<ScheduleLesson> lesson() const { return std::nullopt; }

    QString label() const { return board->toolbar()->pageLabel()->text(); }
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

    QTemporaryDir root;
    imtest::Layer layer;
    QWidget window;
    PVPDFController *controller = nullptr;
    QPointer<PVInteractiveController> board;
};

} // namespace boardtest
