/*
 * Builds a student client with a signalling and a media half and writes what its kits call back
 * into one event list. The constructor wires the layers together; joinSignalling() and joinMedia()
 * then start the two halves. Signalling callbacks land on the object itself and media callbacks on
 * the nested Room, and both end in record(). waitFor() runs the event loop until a given line is
 * in the list, so the tests follow the student by its recorded lines.
 */
#include "support/SimulatedStudent.h"

#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/signalling/AgoraAPI.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace testsupport {

// The media room's events. Membership is read from the engine's member list as it changes; the
// members' pictures arrive in the views the gateway hands over.
class SimulatedStudent::Room : public QObject, public LearnRoomRelevant
{
public:
    explicit Room(SimulatedStudent *owner) : m_owner(owner)
    {
        // Only set up here; enterRoomSuccess() starts it. A member that comes and goes between two
        // ticks leaves no event.
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { comparePresence(); });
    }

    void tokenExpired() override { m_owner->record(QStringLiteral("mediaKeyExpired")); }
    void enterRoomSuccess() override
    {
        // Set before the line is recorded, so a slot on eventRecorded already finds inMedia()
        // true. The comparison that follows reports members already present right after mediaIn,
        // without waiting for the first tick.
        m_owner->m_inMedia = true;
        m_owner->record(QStringLiteral("mediaIn"));
        comparePresence();
        m_poll.start();
    }
    void enterRoomFailedWithMsg(const QString &) override { m_owner->record(QStringLiteral("mediaFailed")); }
    void remoteVideoReadyWithView(QWidget *view, const QString &uid) override
    {
        // Kept (and drawn into) until the student goes.
        view->setParent(nullptr);
        view->resize(320, 240);
        // The vector is the sole owner from here: with the parent cleared above, no parent widget
        // deletes the view a second time.
        m_views.emplace_back(view);
        m_owner->record(QStringLiteral("mediaVideo:%1").arg(uid));
    }
    void leaveRoomSuccess() override { m_owner->record(QStringLiteral("mediaOut")); }

    void stop()
    {
        // Forgetting the members records no mediaLeft for them, and after another join those
        // present are reported as mediaJoined again.
        m_poll.stop();
        m_present.clear();
    }

private:
    void comparePresence()
    {
        QSet<quint64> now;
        for (quint64 uid : m_owner->m_engine->remoteUids())
            now.insert(uid);
        // Differences are taken both ways, arrivals first: with m_present {1, 2} and now {2, 3}
        // this records mediaJoined:3, then mediaLeft:1. The order among several arrivals is that
        // of the hash set, so a test must not rely on it.
        for (quint64 uid : now - m_present)
            m_owner->record(QStringLiteral("mediaJoined:%1").arg(uid));
        for (quint64 uid : m_present - now)
            m_owner->record(QStringLiteral("mediaLeft:%1").arg(uid));
        m_present = now;
    }

    // Not owned: the room is itself a member of this student.
    SimulatedStudent *m_owner;
    std::vector<std::unique_ptr<QWidget>> m_views;
    QTimer m_poll;
    QSet<quint64> m_present;
};

std::optional<SimulatedStudent::Identity> SimulatedStudent::Identity::fromLesson(const ScheduleLesson &lesson,
                                                                                 int index)
{
    // The index is checked against the list's size before at(), which must not be called out of
    // range. An empty class id counts as a missing one.
    if (!lesson.classId || lesson.classId->isEmpty() || !lesson.students || index < 0
        || index >= lesson.students->size())
        return std::nullopt;
    const Student &student = lesson.students->at(index);
    // The sid has to parse as a uid because joinMedia() enters the media channel with that same
    // number.
    if (!student.sid || !LearnVendorKit::parseUid(*student.sid) || !student.agorainfo || !student.agorainfo->sig_key
        || student.agorainfo->sig_key->isEmpty())
        return std::nullopt;
    Identity identity;
    identity.sid = *student.sid;
    identity.nickname = student.nickname.value_or(QString());
    identity.sigKey = *student.agorainfo->sig_key;
    identity.classId = *lesson.classId;
    // A missing media key does not refuse the identity: signalling can do without it, and
    // joinMedia() then records mediaFailed.
    identity.mediaKey = lesson.media_key.value_or(QString());
    return identity;
}

// The order follows the dependencies: the gateway is handed the engine and the API, the message
// layer the gateway and the info, and the session the message layer, so each is built before
// whatever takes it.
SimulatedStudent::SimulatedStudent(Identity identity, const QString &brokerUrl, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
{
    const QString appId = LearnVendorKit::applicationId();
    m_api = std::make_unique<AgoraAPI>(appId);
    m_api->setBrokerUrl(brokerUrl);
    m_engine = std::make_unique<AgoraRtcEngineKit>(appId, nullptr);
    m_engine->setBrokerUrl(brokerUrl);
    m_engine->setTestDevices(true);
    // One account on the broker: the media membership signs in with the signalling credential.
    m_engine->setBrokerCredentials(m_identity.sid, m_identity.sigKey);
    m_info = std::make_unique<LearnGlobalInfo>();
    m_gateway = std::make_unique<LearnVendorKit>(m_engine.get(), m_api.get());
    m_im = std::make_unique<LearnIMUtil>(m_gateway.get(), m_info.get());
    m_session = std::make_unique<ClassroomSession>(*m_im);
    m_im->openClass(m_session.get());
    m_room = std::make_unique<Room>(this);
    m_session->user().setClassroomIdentity(m_identity.classId, m_identity.sid, m_identity.nickname, m_identity.sigKey);
    m_session->user().teacherId.clear();
}

LearnUser *SimulatedStudent::user() const
{
    return &m_session->user();
}

SimulatedStudent::~SimulatedStudent()
{
    // The receivers go before the kits that call them.
    m_room->stop();
    // Torn down in the body, while m_events still exists: members declared last are destroyed
    // first, so a callback during the implicit destruction would append to a dead list. Each
    // object goes before the ones it was handed. m_room stays until the body ends, so its views
    // outlive the engine.
    m_gateway->roomDelegate = nullptr;
    m_im->imDelegate = nullptr;
    m_session.reset();
    m_im.reset();
    m_gateway.reset();
    m_engine.reset();
    m_api.reset();
}

void SimulatedStudent::join()
{
    // Nothing here orders the two halves against each other, so a test waits for the events of
    // each.
    joinSignalling();
    joinMedia();
}

void SimulatedStudent::joinSignalling()
{
    // Set before the login, so that no message following closely on it finds the delegate missing.
    m_im->imDelegate = this;
    m_im->login(this, this, this, this);
}

void SimulatedStudent::joinMedia()
{
    // Parsed again because an Identity can also be filled by hand. The failure is an event and not
    // a return value, so a test waits for it just as for a join the gateway reports as failed.
    const auto uid = LearnVendorKit::parseUid(m_identity.sid);
    if (!uid || m_identity.mediaKey.isEmpty()) {
        record(QStringLiteral("mediaFailed"));
        return;
    }
    m_gateway->enterRoom(m_identity.classId, *uid, m_identity.mediaKey, m_room.get());
}

QImage SimulatedStudent::receivedFrame(quint64 uid) const
{
    return m_engine->lastRemoteFrame(uid);
}

double SimulatedStudent::receivedLevelDb(quint64 uid) const
{
    return m_engine->remoteAudioLevelDb(uid);
}

QString SimulatedStudent::mediaReport(quint64 uid) const
{
    const QImage frame = receivedFrame(uid);
    // A null image prints as 0x0, and the level keeps one decimal: -20.26 reads -20.3.
    return QStringLiteral("media from %1: %2, %3x%4 picture, sound at %5 dBFS")
        .arg(uid)
        .arg(m_engine->isPeerConnected(uid) ? QStringLiteral("connected") : QStringLiteral("not connected"))
        .arg(frame.width())
        .arg(frame.height())
        .arg(receivedLevelDb(uid), 0, 'f', 1);
}

void SimulatedStudent::leave()
{
    // Polling ends before exitRoom(), so members dropping out of the engine's list by this exit
    // are not recorded as mediaLeft. inMedia() turns false at once, not with mediaOut.
    m_room->stop();
    m_inMedia = false;
    m_gateway->exitRoom();
}

bool SimulatedStudent::waitFor(const QString &event, int timeoutMs) const
{
    // The whole history counts: an event recorded before the call succeeds at once, even with a
    // timeout of 0, so call clearEvents() first to wait for a repeat. A timeout of -1 never
    // expires.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_events.contains(event)) {
        if (deadline.hasExpired())
            return false;
        // Short slices, so that the list and the deadline are looked at again in between.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void SimulatedStudent::record(const QString &event)
{
    // Appended before the signal, so a slot already finds the line in events().
    m_events.append(event);
    emit eventRecorded(event);
}

// ---- receivers -------------------------------------------------------------------------------

void SimulatedStudent::onLoginSuccess()
{
    record(QStringLiteral("loginSuccess"));
}
void SimulatedStudent::onLoginFailed(const QString &errorMsg)
{
    record(QStringLiteral("loginFailed:") + errorMsg);
}
void SimulatedStudent::onChannelJoined()
{
    record(QStringLiteral("channelJoined"));
}
void SimulatedStudent::onChannelJoinFailed(const QString &errorMsg)
{
    record(QStringLiteral("channelJoinFailed:") + errorMsg);
}
void SimulatedStudent::onKickout()
{
    record(QStringLiteral("kickout"));
}
void SimulatedStudent::onLogout()
{
    record(QStringLiteral("logout"));
}

void SimulatedStudent::onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg)
{
    // The two-argument arg() replaces both markers in one pass, so a message that itself contains
    // %1 or %2 is recorded unchanged.
    record(QStringLiteral("plain:%1:%2").arg(userId, msg));
}
void SimulatedStudent::onImageMessageReceiveWithUserId(const QString &userId, const QString &url, const QString &)
{
    record(QStringLiteral("image:%1:%2").arg(userId, url));
}
void SimulatedStudent::onEncourageMessageWithUserId(const QString &userId, const QString &toUserId)
{
    record(QStringLiteral("encourage:%1:%2").arg(userId, toUserId));
}
void SimulatedStudent::onPlaySoundMessageWithUserId(const QString &userId, const QString &soundID)
{
    record(QStringLiteral("sound:%1:%2").arg(userId, soundID));
}
void SimulatedStudent::onChangePageMessageWithUserId(const QString &userId, int64_t toPage)
{
    record(QStringLiteral("page:%1:%2").arg(userId).arg(toPage));
}
void SimulatedStudent::onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                      const QList<uint64_t> &ptArray)
{
    // Stored whole, as the line names only sender and page, and before the line, so a test woken
    // by the event finds the stroke. clearEvents() leaves the strokes in place.
    m_strokes.append({userId, atPage, color, ptArray});
    record(QStringLiteral("stroke:%1:%2").arg(userId).arg(atPage));
}
void SimulatedStudent::onEraseMessageWithUserId(const QString &userId, int64_t toPage)
{
    record(QStringLiteral("erase:%1:%2").arg(userId).arg(toPage));
}
void SimulatedStudent::onUserJoinedWithUserId(const QString &userId)
{
    record(QStringLiteral("userJoined:") + userId);
}
void SimulatedStudent::onUserLeavedWithUserId(const QString &userId)
{
    record(QStringLiteral("userLeaved:") + userId);
}
void SimulatedStudent::onUserListWithUids(const QStringList &uids)
{
    // Ids 7 and 9 give "userList:7,9"; an empty list gives "userList:".
    record(QStringLiteral("userList:") + uids.join(QLatin1Char(',')));
}
void SimulatedStudent::onDisableWhiteboard()
{
    record(QStringLiteral("disableWhiteboard"));
}
void SimulatedStudent::onenableWhiteboard()
{
    record(QStringLiteral("enableWhiteboard"));
}
void SimulatedStudent::onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t,
                                                   const QList<uint64_t> &, double, const QString &text)
{
    // The text goes in last, so a % sequence inside it is not taken for a marker.
    record(QStringLiteral("text:%1:%2:%3").arg(userId).arg(atPage).arg(text));
}
void SimulatedStudent::onScreenShareWithWidth(double width, double height)
{
    record(QStringLiteral("screenShare:%1x%2").arg(width).arg(height));
}
void SimulatedStudent::onStopScreenShare()
{
    record(QStringLiteral("stopScreenShare"));
}
void SimulatedStudent::onZoominingWithUid(const QString &uid)
{
    record(QStringLiteral("zoomin:") + uid);
}
void SimulatedStudent::onZoomoutWithUid(const QString &uid)
{
    record(QStringLiteral("zoomout:") + uid);
}
void SimulatedStudent::onDisableAudio(const QString &)
{
    // The user id is dropped, so the line is the same whoever it names.
    record(QStringLiteral("disableAudio"));
}
void SimulatedStudent::onenableAudio(const QString &)
{
    record(QStringLiteral("enableAudio"));
}
void SimulatedStudent::onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq)
{
    record(QStringLiteral("sendError:%1:%2").arg(errorMsg).arg(seq));
}
void SimulatedStudent::onMessageSendSuccessWithSeq(int64_t seq)
{
    record(QStringLiteral("sendSuccess:%1").arg(seq));
}

} // namespace testsupport
