#pragma once
// What the board sends to the class and takes from it: the teacher's strokes, texts, erasures and
// pages out; the members' strokes, texts and erasures in (to the page layers), their comings and
// goings (the page and the share to a joiner, then announced by the class's session for the video
// column), and whether the class lets the teacher draw.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

class ClassroomSession;
class LearnPageBoards;
class LearnPaintView;
class PVPDFController;

class LearnBoardMessages : public QObject
{
    Q_OBJECT
public:
    // The class it serves: its signalling layer, user record and announcements.
    explicit LearnBoardMessages(ClassroomSession &session, QObject *parent = nullptr);

    void setPages(PVPDFController *pdfController, LearnPageBoards *pages);

    // Out.
    // A new page layer sends its strokes here.
    void attachLayer(LearnPaintView *layer);
    void sendText(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize, const QString &text, int64_t color);
    void sendErase(int page);
    void sendPage(int page);

    // In.
    void onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                        const QList<uint64_t> &ptArray);
    void onEraseMessageWithUserId(const QString &userId, int64_t toPage);
    void onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                     const QList<uint64_t> &ptArray, double fontSize, const QString &text);
    void onUserJoinedWithUserId(const QString &userId);
    void onUserLeavedWithUserId(const QString &userId);
    void onUserListWithUids(const QStringList &uids);
    void setWhiteboardEnabled(bool enabled) { emit drawingAllowed(enabled); }

signals:
    void drawingAllowed(bool allowed);

private:
    ClassroomSession &m_session;
    QPointer<PVPDFController> m_pdfController;
    LearnPageBoards *m_pages = nullptr;
};
