#pragma once
// The other side of a lesson: a student's client on the broker, built from the same kits and the
// same signalling layer as the teacher's, with a classroom user of its own.
//
//   testsupport::SimulatedStudent student(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
//   student.join();                                  // signalling login, class channel, media channel
//   ASSERT_TRUE(student.waitFor("channelJoined"));
//   student.im()->sendPlainMessage("hello");          // any message of the signalling layer
//   ASSERT_TRUE(student.waitFor("userLeaved:80231"));
//
// Everything it receives is recorded as one line per event (see events()). No line holds a key or
// token. It lives on the main thread; the kits' events reach it there.

#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/im/LearnIMLoginRelevantDelegate.h"
#include "modules/learn/im/LearnInterestInteractDelegate.h"
#include "modules/learn/im/LearnMessageDelegate.h"
#include "modules/learn/im/LearnPDFDelegate.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct ScheduleLesson;
class AgoraAPI;
class AgoraRtcEngineKit;
class ClassroomSession;
class LearnGlobalInfo;
class LearnIMUtil;
class LearnUser;
class LearnVendorKit;

namespace testsupport {

class SimulatedStudent : public QObject,
                         public LearnIMLoginRelevantDelegate,
                         public LearnMessageDelegate,
                         public LearnPDFDelegate,
                         public LearnInterestInteractDelegate,
                         public LearnIMDelegate
{
    Q_OBJECT
public:
    struct Identity
    {
        QString sid; // account on the broker and, read as a number, the media uid
        QString nickname;
        QString sigKey;   // the account's signalling token
        QString classId;  // the class channel and the media channel
        QString mediaKey; // the lesson's media key
        // The lesson's student at `index`; none when the lesson lacks the class id, that student,
        // a decimal sid or a signalling key.
        static std::optional<Identity> fromLesson(const ScheduleLesson &lesson, int index = 0);
    };

    SimulatedStudent(Identity identity, const QString &brokerUrl, QObject *parent = nullptr);
    ~SimulatedStudent() override;

    const Identity &identity() const { return m_identity; }

    // Signs in and joins the class channel (after the login), and joins the media channel.
    void join();
    void joinSignalling();
    void joinMedia();
    // Leaves the media channel and the class channel and signs out.
    void leave();

    // Every event so far, in arrival order:
    //   loginSuccess, loginFailed:<code>, channelJoined, kickout, logout,
    //   userList:<a,b>, userJoined:<id>, userLeaved:<id>,
    //   plain:<from>:<text>, image:<from>:<url>, encourage:<from>:<to>, sound:<from>:<id>,
    //   page:<from>:<page>, stroke:<from>:<page>, erase:<from>:<page>, text:<from>:<page>:<text>,
    //   zoomin:<uid>, zoomout:<uid>, screenShare:<w>x<h>, stopScreenShare, enableAudio, disableAudio,
    //   enableWhiteboard, disableWhiteboard, sendSuccess:<seq>, sendError:<code>:<seq>,
    //   mediaIn, mediaFailed, mediaJoined:<uid>, mediaLeft:<uid>, mediaOut,
    //   mediaVideo:<uid> (the first picture of a member arrived; it is drawn into a view of its own)
    QStringList events() const { return m_events; }
    bool has(const QString &event) const { return m_events.contains(event); }
    // The strokes received so far, whole, in arrival order.
    struct Stroke
    {
        QString from;
        int64_t page = 0;
        int64_t color = 0;
        QList<uint64_t> points;
    };
    QList<Stroke> strokes() const { return m_strokes; }
    // Runs the event loop until the event has been recorded.
    bool waitFor(const QString &event, int timeoutMs = 20000) const;
    void clearEvents() { m_events.clear(); }

    // The student's signalling layer: send any classroom message with it.
    LearnIMUtil *im() const { return m_im.get(); }
    LearnUser *user() const;
    bool inMedia() const { return m_inMedia; }
    // What the student receives of a member: its latest picture and its sound's level (dBFS). The
    // student itself sends a test pattern and a tone.
    QImage receivedFrame(quint64 uid) const;
    double receivedLevelDb(quint64 uid) const;
    QString mediaReport(quint64 uid) const;

    // LearnIMLoginRelevantDelegate
    void onLoginSuccess() override;
    void onLoginFailed(const QString &errorMsg) override;
    void onChannelJoined() override;
    void onChannelJoinFailed(const QString &errorMsg) override;
    void onKickout() override;
    void onLogout() override;
    // LearnMessageDelegate
    void onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg) override;
    void onImageMessageReceiveWithUserId(const QString &userId, const QString &url, const QString &backUrl) override;
    void onEncourageMessageWithUserId(const QString &userId, const QString &toUserId) override;
    void onPlaySoundMessageWithUserId(const QString &userId, const QString &soundID) override;
    // LearnPDFDelegate
    void onChangePageMessageWithUserId(const QString &userId, int64_t toPage) override;
    // LearnInterestInteractDelegate
    void onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                        const QList<uint64_t> &ptArray) override;
    void onEraseMessageWithUserId(const QString &userId, int64_t toPage) override;
    void onUserJoinedWithUserId(const QString &userId) override;
    void onUserLeavedWithUserId(const QString &userId) override;
    void onUserListWithUids(const QStringList &uids) override;
    void onDisableWhiteboard() override;
    void onenableWhiteboard() override;
    void onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                     const QList<uint64_t> &ptArray, double fontSize, const QString &text) override;
    // LearnIMDelegate
    void onScreenShareWithWidth(double width, double height) override;
    void onStopScreenShare() override;
    void onZoominingWithUid(const QString &uid) override;
    void onZoomoutWithUid(const QString &uid) override;
    void onDisableAudio(const QString &userId) override;
    void onenableAudio(const QString &userId) override;
    void onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq) override;
    void onMessageSendSuccessWithSeq(int64_t seq) override;

signals:
    void eventRecorded(const QString &event);

private:
    class Room;
    void record(const QString &event);

    Identity m_identity;
    std::unique_ptr<AgoraAPI> m_api;
    std::unique_ptr<AgoraRtcEngineKit> m_engine;
    std::unique_ptr<LearnGlobalInfo> m_info;
    std::unique_ptr<LearnVendorKit> m_gateway;
    std::unique_ptr<LearnIMUtil> m_im;
    std::unique_ptr<ClassroomSession> m_session;
    std::unique_ptr<Room> m_room;
    QStringList m_events;
    QList<Stroke> m_strokes;
    bool m_inMedia = false;
};

} // namespace testsupport
