/*
 * Filters incoming classroom messages and routes them to the layer's delegates. An envelope enters
 * at receive, which dispatches it, drops it or parks it in the session according to membership;
 * releaseEarlyMessages later feeds parked ones into the same dispatch. Strokes and chat texts
 * already read from their text enter through receiveStroke and receiveChat and meet the envelope
 * path in routeStroke and deliverChat, so both paths share the page check and the delegate call.
 * Session and delegates are looked up per message, because either may be null.
 */
#include "modules/learn/im/LearnIMDispatcher.h"

#include "general/utils/MonotonicClock.h"
#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"

namespace wire = LearnIMWire;

LearnIMDispatcher::LearnIMDispatcher(LearnIMUtil &layer) : m_layer(layer), m_clock(monotonicMs) {}

void LearnIMDispatcher::logDropped(const QString &userId, const QString &why)
{
    const int64_t at = now();
    // A window starts with its first written line; the zero test makes the very first drop open
    // one whatever the clock says. With 5 lines per 10000 ms, eight drops from time 0 write five
    // lines and count three. A drop at 10000 first reports those 3, then writes its own line. No
    // timer reports the count, so it waits for the next drop.
    if (at - m_dropWindowStart >= kDropWindowMs || m_dropLinesInWindow == 0) {
        if (m_droppedSilently > 0)
            logWarning(QStringLiteral("%1 more messages dropped without a line").arg(m_droppedSilently));
        m_dropWindowStart = at;
        m_dropLinesInWindow = 0;
        m_droppedSilently = 0;
    }
    if (m_dropLinesInWindow >= kDropLinesPerWindow) {
        ++m_droppedSilently;
        return;
    }
    ++m_dropLinesInWindow;
    logWarning(QStringLiteral("message from %1 dropped: %2").arg(userId, why));
}

void LearnIMDispatcher::receive(const QString &userId, const QJsonObject &envelope)
{
    // Without a session there is nowhere to hold a message, so it is dropped rather than kept for
    // the next class.
    ClassroomSession *session = m_layer.session();
    if (!session) {
        logDropped(userId, QStringLiteral("no class is open"));
        return;
    }
    // Who sent it is what the kit authenticated; only members of the class channel are heard.
    if (session->isMember(userId)) {
        dispatch(userId, envelope);
        return;
    }
    // An account added singly has already been heard above, even before the whole list came. Once
    // the list is known, an unlisted sender has nothing left to wait for.
    if (session->memberListKnown()) {
        logDropped(userId, QStringLiteral("not a member of the class channel ") + m_layer.channelID());
        return;
    }
    // Right after a login the list may not have come yet: keep it until the list says.
    for (int i = session->dropExpiredEarlyMessages(now()); i > 0; --i)
        logDropped(QStringLiteral("an account never named"),
                   QStringLiteral("the channel's member list did not come in time"));
    // Expired messages were removed just before this, so they take up none of the 64 places. At
    // the bound the new message is the one lost, and the older ones keep their order.
    if (!session->holdEarlyMessage(userId, envelope, now()))
        logDropped(userId, QStringLiteral("too many messages wait for the channel's member list"));
}

void LearnIMDispatcher::releaseEarlyMessages(const std::optional<QString> &userId)
{
    ClassroomSession *session = m_layer.session();
    if (!session || session->earlyMessageCount() == 0)
        return;
    QList<ClassroomSession::EarlyMessage> expired;
    // With the list known, userId is ignored and everything is taken, because each sender can now
    // be judged. Before that, only the named account's messages leave the queue and the others go
    // on waiting. The result is a local list, so messages that arrive during delivery cannot
    // disturb the loop below.
    const auto ready = session->takeEarlyMessages(now(), session->memberListKnown() ? std::nullopt : userId, &expired);
    for (const auto &message : expired)
        logDropped(message.userId, QStringLiteral("the channel's member list did not name it in time"));
    for (const auto &message : ready) {
        // A receiver may close the class while a held message is delivered.
        if (m_layer.session() != session)
            return;
        // Taking everything also brings out messages of accounts that the list turned out not to
        // name, so membership is checked again for each one.
        if (session->isMember(message.userId))
            dispatch(message.userId, message.envelope);
        else
            logDropped(message.userId, QStringLiteral("not a member of the class channel ") + m_layer.channelID());
    }
}

bool LearnIMDispatcher::isMember(const QString &userId) const
{
    ClassroomSession *session = m_layer.session();
    return session && session->isMember(userId);
}

bool LearnIMDispatcher::receiveStroke(const QString &userId, const wire::StrokeMessage &stroke)
{
    // False covers both a stranger and no open class. The caller can then pass the message to
    // receive, which holds it or logs the drop.
    if (!isMember(userId))
        return false;
    // A member's stroke for another class is dropped but still reported as handled. Returning
    // false would send it round again as an envelope.
    if (stroke.classId == m_layer.user().classId)
        routeStroke(userId, stroke.element);
    return true;
}

bool LearnIMDispatcher::receiveStroke(const QString &userId, const wire::UnreadStroke &stroke, QStringView envelopeText)
{
    if (!isMember(userId))
        return false;
    // The class is compared before the detail is parsed, so a stroke for another class costs no
    // JSON reading.
    if (stroke.classId != m_layer.user().classId)
        return true;
    // Two results come back: parsed tells whether the detail could be read, and the optional
    // whether there is a stroke to draw. finishStroke logs the first failure and passes over an
    // empty optional in silence.
    bool parsed = true;
    const QStringView detail = stroke.detail(envelopeText);
    const auto m = wire::StrokeMessage::fromParts(stroke.classId, stroke.atPage, detail, &parsed);
    finishStroke(userId, m, parsed, detail);
    return true;
}

bool LearnIMDispatcher::receiveChat(const QString &userId, const wire::ChatText &chat)
{
    if (!isMember(userId))
        return false;
    deliverChat(userId, chat);
    return true;
}

void LearnIMDispatcher::deliverChat(const QString &userId, const wire::ChatText &chat)
{
    if (auto *d = m_layer.messageDelegate.get())
        d->onPlainMessageReceiveWithUserId(userId, chat.content);
}

void LearnIMDispatcher::finishStroke(const QString &userId, const std::optional<wire::StrokeMessage> &stroke,
                                     bool parsed, QStringView detail)
{
    if (!parsed) {
        // The line counts against the sender's allowance in the receive log, and the detail is
        // clipped, so a run of broken strokes cannot fill the log.
        if (m_layer.receiveLog().admit(userId))
            logError(QString::number(rawMessageTypeCode(wire::StrokeMessage::kType)) + QStringLiteral("解析失败: ")
                         + LearnIMReceiveLog::clip(detail),
                     __builtin_FILE(), "messageDeassemble(userId:dict:)", __builtin_LINE());
        return;
    }
    if (stroke)
        routeStroke(userId, stroke->element);
}

void LearnIMDispatcher::routeStroke(const QString &userId, const wire::StrokeElement &element)
{
    const ClassroomSession *session = m_layer.session();
    // Strokes from the direct path, from envelopes and from text messages all pass this check, so
    // a page outside the document never reaches the delegate while a class is open. Without a
    // session there is no document to check against, and the stroke goes through.
    if (session && !session->board().isPageInDocument(element.page))
        return;
    if (auto *d = m_layer.interactDelegate.get())
        d->onHighlighterMessageWithUserId(userId, element.page, element.color, element.ptArray);
}

void LearnIMDispatcher::dispatch(const QString &userId, const QJsonObject &dict)
{
    const auto envelope = wire::Envelope::fromJson(dict);
    if (!envelope)
        return;
    const QJsonObject &data = envelope->data;
    const LearnUser &user = m_layer.user();
    // For a type that has a gate key, the data must carry the receiver's class id under that key;
    // a missing id is dropped just like a different one. Types without a key skip the check.
    if (const auto gate = wire::classGateKey(envelope->type)) {
        const auto classId = wire::readString(data, *gate);
        if (!classId || *classId != user.classId)
            return;
    }
    const ClassroomSession *session = m_layer.session();
    // Used by the page, erase and text cases; strokes are checked in routeStroke instead. It
    // captures the session pointer, so it must not be called after a delegate that may have closed
    // the class.
    auto inDocument = [session](int64_t page) { return !session || session->board().isPageInDocument(page); };

    switch (envelope->type) {
    case RawMessageType::LEARN_MESSAGE_PLAIN:
        if (const auto m = wire::ChatText::fromData(data))
            deliverChat(userId, *m);
        return;
    case RawMessageType::LEARN_MESSAGE_IMAGE:
        if (const auto m = wire::ChatImage::fromData(data); m && m_layer.messageDelegate)
            m_layer.messageDelegate->onImageMessageReceiveWithUserId(userId, m->url, m->backUrl);
        return;
    case RawMessageType::LEARN_MESSAGE_ASK:
        if (const auto m = wire::SwitchClassRequest::fromData(data); m && m_layer.messageDelegate)
            m_layer.messageDelegate->onSwitchClassAskMessageReceiveWithUserId(userId, m->switchClassId, m->pdfUrl);
        return;
    // These types are accepted and ignored: no delegate hears of them and nothing is logged.
    case RawMessageType::LEARN_MESSAGE_INVITE:
    case RawMessageType::LEARN_MESSAGE_ENTER:
    case RawMessageType::LEARN_MESSAGE_EXIT:
    case RawMessageType::LEARN_MESSAGE_SWITCH_ASK:
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE:
        return;
    case RawMessageType::LEARN_MESSAGE_SWITCH_CONFIRM:
        // The data object is handed on unread, so the receiver has to check its fields itself.
        if (auto *d = m_layer.messageDelegate.get())
            d->onSwitchClassConfirmMessageWithUserId(userId, data);
        return;
    case RawMessageType::LEARN_MESSAGE_PLAYSOUND:
        if (const auto m = wire::PlaySound::fromData(data); m && m_layer.messageDelegate)
            m_layer.messageDelegate->onPlaySoundMessageWithUserId(userId, m->soundId);
        return;
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE:
        if (const auto m = wire::PageChange::fromData(data); m && inDocument(m->toPage) && m_layer.pdfDelegate)
            m_layer.pdfDelegate->onChangePageMessageWithUserId(userId, m->toPage);
        return;
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_ERASE: {
        const auto m = wire::PageErase::fromData(data);
        if (!m || !inDocument(m->toPage))
            return;
        // The board erases held and shown items alike, in arrival order behind earlier strokes.
        if (auto *d = m_layer.interactDelegate.get())
            d->onEraseMessageWithUserId(userId, m->toPage);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE_SEND: {
        bool parsed = true;
        const auto m = wire::StrokeMessage::fromData(data, &parsed);
        // The raw detail is read only after a failed parse, where it serves the log line. The view
        // refers to a temporary string that lives until the call ends, so finishStroke must not
        // store it.
        finishStroke(userId, m, parsed,
                     parsed ? QString() : wire::readString(data, QStringLiteral("objectdetail")).value_or(QString()));
        return;
    }
    case RawMessageType::LEARN_MESSAGE_DRAWTEXT: {
        const auto m = wire::DrawText::fromData(data);
        if (!m || !inDocument(m->page))
            return;
        if (auto *d = m_layer.interactDelegate.get())
            d->onDrawTextMessageWithUserId(userId, m->page, m->color, m->rect, m->fontSize, m->text);
        // The text goes out before its optional stroke. The stroke carries its own page and is
        // checked again, so it can be dropped although the text was delivered.
        if (m->stroke)
            routeStroke(userId, *m->stroke);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_SCREENSHARE: {
        const auto m = wire::ScreenShare::fromData(data);
        if (!m)
            return;
        // A status other than start or stop is ignored. A start without a size falls back to the
        // user's video width and height.
        if (m->status == wire::ScreenShare::kStart) {
            const QSizeF size = m->size.value_or(QSizeF(user.videoWidth, user.videoHeight));
            if (auto *d = m_layer.imDelegate.get())
                d->onScreenShareWithWidth(size.width(), size.height());
        } else if (m->status == wire::ScreenShare::kStop) {
            if (auto *d = m_layer.imDelegate.get())
                d->onStopScreenShare();
        }
        return;
    }
    case RawMessageType::LEARN_PERMISSON_CONTROL: {
        const auto m = wire::PermissionControl::fromData(data);
        // The message reaches the whole channel's dispatcher path, but it acts only when its uid
        // is this user's own id; userId is the sender who changed the permission.
        if (!m || m->uid != user.learnIMUserId)
            return;
        if (m->concerns(wire::kPermissionWhiteboard)) {
            if (auto *d = m_layer.interactDelegate.get())
                m->grants() ? d->onenableWhiteboard() : d->onDisableWhiteboard();
        }
        // Tested apart from the whiteboard, not as an alternative, so a message that concerns both
        // switches both.
        if (m->concerns(wire::kPermissionAudio)) {
            if (auto *d = m_layer.imDelegate.get())
                m->grants() ? d->onenableAudio(userId) : d->onDisableAudio(userId);
        }
        return;
    }
    case RawMessageType::LEARN_MESSAGE_ENCOURAGE:
        if (const auto m = wire::Encourage::fromData(data);
            m && m->kind == wire::Encourage::kReward && m_layer.messageDelegate)
            m_layer.messageDelegate->onEncourageMessageWithUserId(userId, m->uid);
        return;
    case RawMessageType::LEARN_HIGHLIGHT_USER: {
        const auto m = wire::HighlightUser::fromData(data);
        // One delegate serves both outcomes, so it is fetched once; a highlight value that is
        // neither enlarge nor restore does nothing.
        auto *d = m_layer.imDelegate.get();
        if (!m || !d)
            return;
        if (m->highlight == wire::HighlightUser::kEnlarge)
            d->onZoominingWithUid(m->uid);
        else if (m->highlight == wire::HighlightUser::kRestore)
            d->onZoomoutWithUid(m->uid);
        return;
    }
    }
}
