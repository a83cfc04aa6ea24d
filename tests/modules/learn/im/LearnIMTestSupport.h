/*
 * Gives the signalling tests text to compare in place of mocks. Receivers turns each delegate call
 * into a line in events, and LogCapture does the same for log lines by attaching a sink to the
 * shared dispatcher for as long as it lives. Layer puts a signalling layer over fake kits, where a
 * test raises kit events itself and reads the results at once. BrokerParticipant puts one over a
 * real broker, where results come later and a test has to wait for them with has().
 */
#pragma once
// Shared parts of the signalling layer's tests: receivers that record every call, a capture of
// the log lines, and a layer over a gateway with fake kits.

#include "general/utils/logger/LogDispatcher.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "support/FakeClass.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QObject>
#include <QStringList>

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

namespace imtest {

// Joined with spaces, so the list stays one field within an event whose fields are split by
// colons; an empty list gives an empty field.
inline QString points(const QList<uint64_t> &list)
{
    QStringList parts;
    for (uint64_t p : list)
        parts.append(QString::number(p));
    return parts.join(QLatin1Char(' '));
}

// Implements every receiver protocol and writes each call as one line.
class Receivers : public QObject,
                  public LearnIMDelegate,
                  public LearnMessageDelegate,
                  public LearnPDFDelegate,
                  public LearnInterestInteractDelegate,
                  public LearnIMLoginRelevantDelegate
{
public:
    // In order of arrival. There is no lock, so the delegate calls have to come on the thread that
    // reads the list.
    QStringList events;

    // LearnIMLoginRelevantDelegate
    void onLoginSuccess() override { events.append("loginSuccess"); }
    void onLoginFailed(const QString &e) override { events.append("loginFailed:" + e); }
    void onChannelJoined() override { events.append("channelJoined"); }
    void onChannelJoinFailed(const QString &e) override { events.append("channelJoinFailed:" + e); }
    void onKickout() override { events.append("kickout"); }
    void onLogout() override { events.append("logout"); }
    // LearnIMDelegate
    void onScreenShareWithWidth(double w, double h) override
    {
        // A double is written with up to six significant digits: 1000 by 800 becomes
        // "screenShare:1000x800", while 1234567 would turn into 1.23457e+06.
        events.append(QString("screenShare:%1x%2").arg(w).arg(h));
    }
    void onStopScreenShare() override { events.append("stopScreenShare"); }
    void onZoominingWithUid(const QString &uid) override { events.append("zoomin:" + uid); }
    void onZoomoutWithUid(const QString &uid) override { events.append("zoomout:" + uid); }
    void onDisableAudio(const QString &from) override { events.append("disableAudio:" + from); }
    void onenableAudio(const QString &from) override { events.append("enableAudio:" + from); }
    void onMessageSendErrorWithErrorMsg(const QString &e, int64_t seq) override
    {
        events.append(QString("sendError:%1:%2").arg(e).arg(seq));
    }
    void onMessageSendSuccessWithSeq(int64_t seq) override { events.append(QString("sendSuccess:%1").arg(seq)); }
    // LearnMessageDelegate
    void onPlainMessageReceiveWithUserId(const QString &u, const QString &m) override
    {
        events.append("plain:" + u + ":" + m);
    }
    void onImageMessageReceiveWithUserId(const QString &u, const QString &url, const QString &back) override
    {
        events.append("image:" + u + ":" + url + ":" + back);
    }
    void onSwitchClassAskMessageReceiveWithUserId(const QString &u, const QString &c, const QString &p) override
    {
        events.append("switchAsk:" + u + ":" + c + ":" + p);
    }
    void onSwitchClassConfirmMessageWithUserId(const QString &u, const QJsonObject &d) override
    {
        // The compact form keeps the event on one line, and QJsonObject sorts its keys, so the
        // text does not depend on the order of insertion.
        events.append("switchConfirm:" + u + ":" + QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact)));
    }
    void onEncourageMessageWithUserId(const QString &u, const QString &to) override
    {
        events.append("encourage:" + u + ":" + to);
    }
    void onPlaySoundMessageWithUserId(const QString &u, const QString &s) override
    {
        events.append("sound:" + u + ":" + s);
    }
    // LearnPDFDelegate
    void onChangePageMessageWithUserId(const QString &u, int64_t p) override
    {
        events.append(QString("page:%1:%2").arg(u).arg(p));
    }
    // LearnInterestInteractDelegate
    void onHighlighterMessageWithUserId(const QString &u, int64_t page, int64_t color,
                                        const QList<uint64_t> &pts) override
    {
        // Page 2, colour 255 and two points from 20001 give "stroke:20001:2:255:65537 131074".
        events.append(QString("stroke:%1:%2:%3:%4").arg(u).arg(page).arg(color).arg(points(pts)));
    }
    void onEraseMessageWithUserId(const QString &u, int64_t p) override
    {
        events.append(QString("erase:%1:%2").arg(u).arg(p));
    }
    void onUserJoinedWithUserId(const QString &u) override { events.append("userJoined:" + u); }
    void onUserLeavedWithUserId(const QString &u) override { events.append("userLeaved:" + u); }
    void onUserListWithUids(const QStringList &uids) override { events.append("userList:" + uids.join(',')); }
    void onDisableWhiteboard() override { events.append("disableWhiteboard"); }
    void onenableWhiteboard() override { events.append("enableWhiteboard"); }
    void onDrawTextMessageWithUserId(const QString &u, int64_t page, int64_t color, const QList<uint64_t> &rect,
                                     double fontSize, const QString &text) override
    {
        // The text is filled in last: arg() replaces the lowest place mark left in the string, so
        // a "%1" inside the text stays as it is.
        events.append(
            QString("text:%1:%2:%3:%4:%5:%6").arg(u).arg(page).arg(color).arg(points(rect)).arg(fontSize).arg(text));
    }

    // Returns the events so far and empties the list, so the next check sees just what came after
    // this one.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
};

// Collects the messages of the log lines written while it exists, with their level letter.
class LogCapture
{
public:
    // The dispatcher is shared by the process, so lines from other code running meanwhile are
    // captured too, and a test that compares the whole list must keep such code quiet.
    LogCapture() : m_sink(std::make_shared<Sink>()) { logdetail::Dispatcher::shared().attach({m_sink}); }
    // Has to pass the same sink that was attached, or it would go on collecting after the test.
    ~LogCapture() { logdetail::Dispatcher::shared().detach({m_sink}); }

    // "I login success: c1", "E onChannelJoinFailed: 7", ...
    QStringList lines()
    {
        // Flushed before the lock is taken: sink_it_ needs linesMutex too, so flushing while
        // holding it could block for ever.
        logdetail::Dispatcher::shared().flush();
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        return m_sink->lines;
    }
    QStringList take()
    {
        // lines() locks and releases the mutex itself. std::mutex is not recursive, so the lock
        // below can be taken only after it has returned.
        QStringList out = lines();
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        // Leaves functions untouched, so the entries of the two lists match by index only until
        // the first take().
        m_sink->lines.clear();
        return out;
    }
    // The function context of each line, in order.
    QStringList functions()
    {
        logdetail::Dispatcher::shared().flush();
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        return m_sink->functions;
    }

private:
    // base_sink already runs sink_it_ under a mutex, but that one is protected; linesMutex is
    // there for LogCapture to lock while it reads.
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        std::mutex linesMutex;
        QStringList lines;
        QStringList functions;
        void sink_it_(const spdlog::details::log_msg &msg) override
        {
            // Levels other than error, warning and info become D, critical among them.
            const char level = msg.level == spdlog::level::err    ? 'E'
                               : msg.level == spdlog::level::warn ? 'W'
                               : msg.level == spdlog::level::info ? 'I'
                                                                  : 'D';
            std::lock_guard<std::mutex> lock(linesMutex);
            // The payload is the bare message without time or pattern, and it is not
            // null-terminated, so its size has to be passed.
            lines.append(QString(QLatin1Char(level)) + QLatin1Char(' ')
                         + QString::fromUtf8(msg.payload.data(), static_cast<qsizetype>(msg.payload.size())));
            // A line logged without a source location has a null function name; an empty entry
            // keeps the list in step with lines.
            functions.append(QString::fromUtf8(msg.source.funcname ? msg.source.funcname : ""));
        }
        // Nothing is buffered here: sink_it_ stores each line at once.
        void flush_() override {}
    };
    std::shared_ptr<Sink> m_sink;
};

// A signalling layer over a gateway with fake kits, its classroom user and classroom state.
struct Layer : testsupport::FakeClass<>
{
    // These values come back in the senders' expected JSON: classid c1, sender and owner 10001,
    // nickname Ms T.
    Layer() { user.setClassroomIdentity("c1", "10001", "Ms T", "sig-10001"); }

    void raise(const std::function<void(AgoraAPI &)> &events)
    {
        // The events run on the kit's thread, as with a real kit; draining afterwards delivers
        // what the layer queued for this thread, so a test can check right after raise().
        kit.raiseOnKitThread(events);
        drain();
    }
};

// A participant's signalling layer over a real kit on the given broker.
struct BrokerParticipant : testsupport::BrokerClass
{
    Receivers receivers;

    BrokerParticipant(const QString &brokerUrl, const QString &classId, const QString &account) : BrokerClass(brokerUrl)
    {
        // Nickname and signature are derived from the account, so participants of one class
        // differ: 10001 becomes nick-10001.
        user().setClassroomIdentity(classId, account, QStringLiteral("nick-") + account,
                                    QStringLiteral("sig-") + account + QStringLiteral("-sample"));
    }

    void login()
    {
        // One object serves as all four receivers, so their calls end up in one list in their true
        // order. Login finishes later; wait for "channelJoined" before relying on the channel.
        im->login(&receivers, &receivers, &receivers, &receivers);
        // The send results and the other LearnIMDelegate calls go through this separate pointer,
        // which login() is not given.
        im->imDelegate = &receivers;
    }

    // Matches a whole event, not a part of it: "plain:20001:the end" needs both sender and text to
    // be right.
    bool has(const QString &event) const { return receivers.events.contains(event); }
};

} // namespace imtest
