// Feeds arbitrary texts to the signalling layer's receive path (parse and dispatch) as channel and
// peer messages, from a member of the class channel and from a stranger, and checks what reaches
// the receivers: only members are heard, pages count from 1, points decode onto the page. The
// board's receiver takes strokes, texts and erases into the class's board model as the board does
// for a page not on show, and what the member leaves there must stay within its bounds. Where the
// direct reader of strokes and chat texts and the JSON reader both read a text, they must agree.
//
//   scripts/fuzz [seconds]
// The first byte of an input picks the sender and the path; the rest is the message text.

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/AgoraAPI.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kMember = QStringLiteral("20001");
const QString kStranger = QStringLiteral("30001");

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "signalling fuzz: %s\n", what);
        std::abort();
    }
}

void checkSender(const QString &userId)
{
    require(userId == kMember, "a message from outside the class channel was acted on");
}

void checkPage(int64_t page)
{
    require(page >= 1, "a page outside the document was delivered");
}

void checkPoints(const QList<uint64_t> &points)
{
    for (uint64_t p : points) {
        require(p <= 0xFFFFFFFFu, "a point beyond 32 bits was delivered");
        const QPointF f = LearnIMEncoding::unpackPoint(p);
        require(f.x() >= 0 && f.x() <= 1 && f.y() >= 0 && f.y() <= 1, "a point decoded off the page");
    }
}

void checkText(const QString &sent, const QString &kept)
{
    require(kept.size() <= LearnBoardModel::kMaxTextUnits, "a board text kept beyond its bound");
    require(sent.startsWith(kept), "a board text kept other than its start");
    const qsizetype n = kept.size();
    require(n == sent.size() || n == 0 || !(kept[n - 1].isHighSurrogate() && sent[n].isLowSurrogate()),
            "a board text cut inside a character");
}

class Receivers : public QObject,
                  public LearnIMDelegate,
                  public LearnMessageDelegate,
                  public LearnPDFDelegate,
                  public LearnInterestInteractDelegate
{
public:
    void onScreenShareWithWidth(double, double) override {}
    void onZoominingWithUid(const QString &) override {}
    void onPlainMessageReceiveWithUserId(const QString &u, const QString &) override { checkSender(u); }
    void onImageMessageReceiveWithUserId(const QString &u, const QString &, const QString &) override
    {
        checkSender(u);
    }
    void onSwitchClassAskMessageReceiveWithUserId(const QString &u, const QString &, const QString &) override
    {
        checkSender(u);
    }
    void onSwitchClassConfirmMessageWithUserId(const QString &u, const QJsonObject &) override { checkSender(u); }
    void onEncourageMessageWithUserId(const QString &u, const QString &) override { checkSender(u); }
    void onPlaySoundMessageWithUserId(const QString &u, const QString &) override { checkSender(u); }
    void onChangePageMessageWithUserId(const QString &u, int64_t page) override
    {
        checkSender(u);
        checkPage(page);
    }
    void onHighlighterMessageWithUserId(const QString &u, int64_t page, int64_t color,
                                        const QList<uint64_t> &pts) override
    {
        checkSender(u);
        checkPage(page);
        checkPoints(pts);
        LearnIMEncoding::unpackColor(static_cast<uint64_t>(color));
        if (!board || !board->admitStroke(u, page, pts.size()))
            return;
        LearnIMWire::StrokeElement element{page, color, pts, u};
        board->hold(LearnIMMessage{u, LearnIMWire::Stroke::unpack(element)});
    }
    void onEraseMessageWithUserId(const QString &u, int64_t page) override
    {
        checkSender(u);
        checkPage(page);
        if (board && board->isPageInDocument(page))
            board->erase(LearnIMEncoding::pageIndex(page), u);
    }
    void onDrawTextMessageWithUserId(const QString &u, int64_t page, int64_t, const QList<uint64_t> &rect, double,
                                     const QString &text) override
    {
        checkSender(u);
        checkPage(page);
        checkPoints(rect);
        if (!board)
            return;
        if (const std::optional<QString> kept = board->admitText(u, page, rect.size(), text))
            checkText(text, *kept);
        require(board->textUnitsOf(u, LearnIMEncoding::pageIndex(page))
                    <= LearnBoardModel::kMaxTextUnitsPerMemberOnPage,
                "a member's board texts on a page beyond their bound");
    }

    LearnBoardModel *board = nullptr;
};

// Where both readers read a text, they read the same message.
void compareReaders(const QString &text)
{
    namespace wire = LearnIMWire;
    std::optional<wire::UnreadStroke> unread;
    const std::optional<wire::StrokeMessage> stroke = wire::StrokeMessage::fromEnvelopeText(text, &unread);
    const std::optional<wire::ChatText> chat = stroke || unread ? std::nullopt : wire::ChatText::fromEnvelopeText(text);
    if (!stroke && !unread && !chat)
        return;
    const std::optional<QJsonObject> object = wire::objectFromText(text);
    const std::optional<wire::Envelope> envelope = object ? wire::Envelope::fromJson(*object) : std::nullopt;
    if (!envelope)
        return;
    if (stroke || unread) {
        if (envelope->type != wire::StrokeMessage::kType)
            return;
        const std::optional<wire::StrokeMessage> viaJson = wire::StrokeMessage::fromData(envelope->data);
        if (!viaJson)
            return;
        if (stroke) {
            require(*stroke == *viaJson, "the direct reader and the JSON reader read a stroke differently");
        } else if (const auto parts =
                       wire::StrokeMessage::fromParts(unread->classId, unread->atPage, unread->detail(text))) {
            require(*parts == *viaJson, "the direct reader and the JSON reader read a stroke's envelope differently");
        }
        return;
    }
    if (envelope->type != wire::ChatText::kType)
        return;
    if (const std::optional<wire::ChatText> viaJson = wire::ChatText::fromData(envelope->data))
        require(*chat == *viaJson, "the direct reader and the JSON reader read a chat text differently");
}

// A kit that never connects: the class's login only has to open its session.
class QuietKit : public AgoraAPI
{
public:
    using AgoraAPI::AgoraAPI;
    void login2(const QString &, const QString &, const QString &, uint32_t, const QString &, int, int) override {}
};

struct Harness
{
    QuietKit api{QStringLiteral("0123456789abcdef0123456789abcdef")};
    LearnGlobalInfo info;
    LearnVendorKit gateway{nullptr, &api};
    LearnIMUtil im{&gateway, &info};
    ClassroomSession session{im};
    LearnUser &user = session.user();
    Receivers receivers;

    Harness()
    {
        im.openClass(&session);
        user.setClassroomIdentity(QStringLiteral("c1"), QStringLiteral("10001"), QStringLiteral("T"),
                                  QStringLiteral("token"));
        im.login(nullptr, &receivers, &receivers, &receivers);
        im.imDelegate = &receivers;
        receivers.board = &session.board();
        im.onChannelUserList({QStringLiteral("10001"), kMember});
    }
};

Harness *harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Every dropped message may log; only errors are kept so the run measures the parser.
    logdetail::Dispatcher::shared().setLevelMask(LogFlagError);
    harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QString &sender = (mode & 1) ? kStranger : kMember;
    compareReaders(text);
    if (mode & 2)
        harness->im.onMessageInstantReceive(sender, QVariant(text));
    else
        harness->im.onMessageChannelReceive(sender, QVariant(text));
    // What a member leaves on the board must stay bounded however much arrives; the document's
    // pages stay unknown, so every page is open to it.
    const LearnBoardModel &board = harness->session.board();
    require(board.pointsOf(kMember) <= LearnBoardModel::kMaxPointsPerMemberInClass,
            "a member's board items beyond the bound");
    require(board.heldStrokesOf(kMember) <= LearnBoardModel::kMaxStrokesPerMemberOnPage
                && board.heldPointsOf(kMember) <= LearnBoardModel::kMaxPointsPerMemberOnPage,
            "a member's held board items beyond one page's bound");
    return 0;
}
