/*
 * Carries board actions out to the session's messaging and hands incoming ones to the page boards.
 * setPages supplies the receivers; while they are null, incoming strokes, erasures and texts are
 * dropped. Joins, departures and member lists are passed on as session signals, and a joiner is
 * also told the current page. Page indexes count from 0 in the controller, but page changes and
 * erasures are sent counting from 1.
 */
#include "modules/learn/board/LearnBoardMessages.h"

#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/session/ClassroomSession.h"

LearnBoardMessages::LearnBoardMessages(ClassroomSession &session, QObject *parent) : QObject(parent), m_session(session)
{
}

void LearnBoardMessages::setPages(PVPDFController *pdfController, LearnPageBoards *pages)
{
    m_pdfController = pdfController;
    m_pages = pages;
}

void LearnBoardMessages::attachLayer(LearnPaintView *layer)
{
    // The layer keeps this callback and may outlive the object, so it holds a guarded pointer; a
    // stroke drawn after that is dropped instead of reaching a destroyed object.
    QPointer<LearnBoardMessages> self(this);
    layer->setStrokeSender([self](const LearnIMWire::Stroke &stroke) {
        if (self)
            self->m_session.im().sendStroke(stroke);
    });
}

void LearnBoardMessages::sendText(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize, const QString &text,
                                  int64_t color)
{
    // The page number goes out as given, unlike in sendErase and sendPage, which add one.
    m_session.im().sendDrawTextMessage(atPage, ptArray, fontSize, text, color);
}

void LearnBoardMessages::sendErase(int page)
{
    // Index 0, the first page, is sent as 1.
    m_session.im().sendEraseMessage(page + 1);
}

void LearnBoardMessages::sendPage(int page)
{
    m_session.im().sendChangePageMessage(page + 1);
}

void LearnBoardMessages::onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                        const QList<uint64_t> &ptArray)
{
    if (m_pages)
        m_pages->receiveStroke(userId, atPage, color, ptArray);
}

void LearnBoardMessages::onEraseMessageWithUserId(const QString &userId, int64_t toPage)
{
    // The page number is handed over as received; it is not converted back here.
    if (m_pages)
        m_pages->receiveErase(userId, toPage);
}

void LearnBoardMessages::onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                     const QList<uint64_t> &ptArray, double fontSize,
                                                     const QString &text)
{
    if (m_pages)
        m_pages->receiveText(userId, atPage, color, ptArray, fontSize, text);
}

void LearnBoardMessages::onUserJoinedWithUserId(const QString &userId)
{
    // Addressed to the joiner alone, so members already present get no repeated page change. With
    // index 4 showing, the joiner is sent 5.
    if (m_pdfController)
        m_session.im().sendChangePageMessageTo(userId, int64_t(m_pdfController->currentPageIndex()) + 1);
    // The joiner is told of a screen share just when the session user's teacher video is open and
    // the shared window id is not -1.
    if (const LearnUser &user = m_session.user(); user.teacherVideoOpened() && user.shareWindowId() != -1)
        m_session.im().sendStartScreenShareMessageTo(userId);
    // The video column syncs the joiner's controls and marks their tile.
    emit m_session.memberJoined(userId);
}

void LearnBoardMessages::onUserLeavedWithUserId(const QString &userId)
{
    emit m_session.memberLeft(userId);
}

void LearnBoardMessages::onUserListWithUids(const QStringList &uids)
{
    emit m_session.membersPresent(uids);
    // Announces the page to the whole class when the first one is showing, index 0 being sent as
    // 1. On a later page, or without a controller, nothing is sent.
    if (m_pdfController && m_pdfController->currentPageIndex() == 0)
        m_session.im().sendChangePageMessage(1);
}
