#include "support/SimulatedStudent.h"

#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTimer>

namespace testsupport {

// The media room's events. The engine announces members through the broker but carries no
// pictures, so membership is read from the engine's member list as it changes.
class SimulatedStudent::Room : public QObject, public LearnRoomRelevant {
public:
    explicit Room(SimulatedStudent *owner) : owner_(owner)
    {
        poll_.setInterval(50);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { comparePresence(); });
    }

    void tokenExpired() override { owner_->record(QStringLiteral("mediaKeyExpired")); }
    void enterRoomSuccess() override
    {
        owner_->inMedia_ = true;
        owner_->record(QStringLiteral("mediaIn"));
        comparePresence();
        poll_.start();
    }
    void enterRoomFailedWithMsg(const QString &) override { owner_->record(QStringLiteral("mediaFailed")); }
    void remoteVideoReadyWithView(QWidget *view, const QString &) override { delete view; }
    void leaveRoomSuccess() override { owner_->record(QStringLiteral("mediaOut")); }

    void stop()
    {
        poll_.stop();
        present_.clear();
    }

private:
    void comparePresence()
    {
        QSet<quint64> now;
        for (quint64 uid : owner_->engine_->remoteUids())
            now.insert(uid);
        for (quint64 uid : now - present_)
            owner_->record(QStringLiteral("mediaJoined:%1").arg(uid));
        for (quint64 uid : present_ - now)
            owner_->record(QStringLiteral("mediaLeft:%1").arg(uid));
        present_ = now;
    }

    SimulatedStudent *owner_;
    QTimer poll_;
    QSet<quint64> present_;
};

std::optional<SimulatedStudent::Identity> SimulatedStudent::Identity::fromLesson(const ScheduleLesson &lesson,
                                                                                  int index)
{
    if (!lesson.classId || lesson.classId->isEmpty() || !lesson.students || index < 0
        || index >= lesson.students->size())
        return std::nullopt;
    const Student &student = lesson.students->at(index);
    if (!student.sid || !LearnVendorKit::parseUid(*student.sid) || !student.agorainfo || !student.agorainfo->sig_key
        || student.agorainfo->sig_key->isEmpty())
        return std::nullopt;
    Identity identity;
    identity.sid = *student.sid;
    identity.nickname = student.nickname.value_or(QString());
    identity.sigKey = *student.agorainfo->sig_key;
    identity.classId = *lesson.classId;
    identity.mediaKey = lesson.media_key.value_or(QString());
    return identity;
}

SimulatedStudent::SimulatedStudent(Identity identity, const QString &brokerUrl, QObject *parent)
    : QObject(parent), identity_(std::move(identity))
{
    const QString appId = LearnVendorKit::applicationId();
    api_ = std::make_unique<AgoraAPI>(appId);
    api_->setBrokerUrl(brokerUrl);
    engine_ = std::make_unique<AgoraRtcEngineKit>(appId, nullptr);
    engine_->setBrokerUrl(brokerUrl);
    // One account on the broker: the media membership signs in with the signalling credential.
    engine_->setBrokerCredentials(identity_.sid, identity_.sigKey);
    user_ = std::make_unique<LearnUser>();
    info_ = std::make_unique<LearnGlobalInfo>();
    gateway_ = std::make_unique<LearnVendorKit>(engine_.get(), api_.get());
    im_ = std::make_unique<LearnIMUtil>(gateway_.get(), user_.get(), info_.get());
    room_ = std::make_unique<Room>(this);
    user_->setClassroomIdentity(identity_.classId, identity_.sid, identity_.nickname, identity_.sigKey);
    user_->teacherId.clear();
}

SimulatedStudent::~SimulatedStudent()
{
    // The receivers go before the kits that call them.
    room_->stop();
    gateway_->roomDelegate = nullptr;
    im_->imDelegate = nullptr;
    im_.reset();
    gateway_.reset();
    engine_.reset();
    api_.reset();
}

void SimulatedStudent::join()
{
    joinSignalling();
    joinMedia();
}

void SimulatedStudent::joinSignalling()
{
    im_->imDelegate = this;
    im_->login(this, this, this, this);
}

void SimulatedStudent::joinMedia()
{
    const auto uid = LearnVendorKit::parseUid(identity_.sid);
    if (!uid || identity_.mediaKey.isEmpty()) {
        record(QStringLiteral("mediaFailed"));
        return;
    }
    gateway_->enterRoom(identity_.classId, *uid, identity_.mediaKey, room_.get());
}

void SimulatedStudent::leave()
{
    room_->stop();
    inMedia_ = false;
    gateway_->exitRoom();
}

bool SimulatedStudent::waitFor(const QString &event, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!events_.contains(event)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void SimulatedStudent::record(const QString &event)
{
    events_.append(event);
    emit eventRecorded(event);
}

// ---- receivers -------------------------------------------------------------------------------

void SimulatedStudent::onLoginSuccess() { record(QStringLiteral("loginSuccess")); }
void SimulatedStudent::onLoginFailed(const QString &errorMsg) { record(QStringLiteral("loginFailed:") + errorMsg); }
void SimulatedStudent::onChannelJoined() { record(QStringLiteral("channelJoined")); }
void SimulatedStudent::onChannelJoinFailed(const QString &errorMsg)
{
    record(QStringLiteral("channelJoinFailed:") + errorMsg);
}
void SimulatedStudent::onKickout() { record(QStringLiteral("kickout")); }
void SimulatedStudent::onLogout() { record(QStringLiteral("logout")); }

void SimulatedStudent::onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg)
{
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
void SimulatedStudent::onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t,
                                                      const QList<uint64_t> &)
{
    record(QStringLiteral("stroke:%1:%2").arg(userId).arg(atPage));
}
void SimulatedStudent::onEraseMessageWithUserId(const QString &userId, int64_t toPage)
{
    record(QStringLiteral("erase:%1:%2").arg(userId).arg(toPage));
}
void SimulatedStudent::onUserJoinedWithUserId(const QString &userId) { record(QStringLiteral("userJoined:") + userId); }
void SimulatedStudent::onUserLeavedWithUserId(const QString &userId) { record(QStringLiteral("userLeaved:") + userId); }
void SimulatedStudent::onUserListWithUids(const QStringList &uids)
{
    record(QStringLiteral("userList:") + uids.join(QLatin1Char(',')));
}
void SimulatedStudent::onDisableWhiteboard() { record(QStringLiteral("disableWhiteboard")); }
void SimulatedStudent::onenableWhiteboard() { record(QStringLiteral("enableWhiteboard")); }
void SimulatedStudent::onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t,
                                                   const QList<uint64_t> &, double, const QString &text)
{
    record(QStringLiteral("text:%1:%2:%3").arg(userId).arg(atPage).arg(text));
}
void SimulatedStudent::onScreenShareWithWidth(double width, double height)
{
    record(QStringLiteral("screenShare:%1x%2").arg(width).arg(height));
}
void SimulatedStudent::onStopScreenShare() { record(QStringLiteral("stopScreenShare")); }
void SimulatedStudent::onZoominingWithUid(const QString &uid) { record(QStringLiteral("zoomin:") + uid); }
void SimulatedStudent::onZoomoutWithUid(const QString &uid) { record(QStringLiteral("zoomout:") + uid); }
void SimulatedStudent::onDisableAudio() { record(QStringLiteral("disableAudio")); }
void SimulatedStudent::onenableAudio() { record(QStringLiteral("enableAudio")); }
void SimulatedStudent::onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq)
{
    record(QStringLiteral("sendError:%1:%2").arg(errorMsg).arg(seq));
}
void SimulatedStudent::onMessageSendSuccessWithSeq(int64_t seq) { record(QStringLiteral("sendSuccess:%1").arg(seq)); }

} // namespace testsupport
