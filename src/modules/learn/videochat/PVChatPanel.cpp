/*
 * Shows the lesson's chat and carries the user's own lines from input to delivery report. Received
 * lines, own lines and notices all become shared messages appended to m_list. An own text then
 * goes straight to m_delivery, while a picture is encoded, uploaded and sent as an address.
 * m_delivery changes the state of the same message object the list holds, so a reload is enough to
 * show it. Reports come in by sequence number through messageSent and messageFailed, and a failed
 * line starts again in resendFailMsgWithCell. Opening, closing and the input view set flags from
 * which layoutPanel works out the geometry.
 */
#include "modules/learn/videochat/PVChatPanel.h"

#include "general/http/LearnAPIRequestUtil.h"
#include "general/utils/Date.h"
#include "general/utils/logger/Log.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/videochat/PVClickInputBar.h"
#include "modules/learn/videochat/PVLessonPeople.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonValue>
#include <QPointer>
#include <QPushButton>

#include <cmath>

// m_delivery takes the send hooks from m_hooks, because the parameter has already been moved from;
// m_hooks must therefore stay declared before m_delivery.
PVChatPanel::PVChatPanel(Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
    , m_delivery(m_hooks.sendText, m_hooks.sendPicture)
    , m_button(new QPushButton(QStringLiteral("Hide chat box"), this))
    , m_list(new LearnChatList(this))
    , m_table(new LearnChatTableView(this))
    , m_clickBar(new PVClickInputBar(this))
    , m_input(new LearnInputView(this))
    , m_api(new LearnAPIRequestUtil(this))
{
    setObjectName(QStringLiteral("chatPanel"));
    // A QWidget subclass paints a style sheet background only with this attribute. The #chatPanel
    // selector keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatPanel { background: #f2f6f9; }"));
    m_button->setObjectName(QStringLiteral("chatButton"));
    connect(m_button, &QPushButton::clicked, this, &PVChatPanel::openChat);
    paintButton();
    m_table->setObjectName(QStringLiteral("chatTable"));
    connect(m_table, &LearnChatTableView::clicked, this, &PVChatPanel::chatTableClick);
    connect(m_table, &LearnChatTableView::doubleClicked, this, &PVChatPanel::chatTableViewDoubleClick);
    connect(m_clickBar, &PVClickInputBar::clicked, this, &PVChatPanel::showInputView);
    m_table->setDataSource(m_list);
    m_list->setSendingCellDelegate(this);
    m_input->setInputDelegate(this);
    m_input->contenttTextfield()->setLearnDelegate(this);
    layoutPanel();
}

PVChatPanel::~PVChatPanel()
{
    // The children are destroyed later, by the QWidget destructor. Without this the table could
    // still point to the list after the list is gone.
    m_table->setDataSource(nullptr);
}

void PVChatPanel::paintButton()
{
    m_button->setText(m_open ? QStringLiteral("Hide chat box") : QStringLiteral("Open chat box"));
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; }")
                                .arg(QColor::fromRgb(m_open ? kOpenButtonColor : kClosedButtonColor).name()));
}

void PVChatPanel::openChat()
{
    // Flipped first, since the button, the input view and the layout below all follow the new
    // value.
    m_open = !m_open;
    logInfo(m_open ? QStringLiteral("open chat window") : QStringLiteral("close chat window"));
    paintButton();
    if (m_open) {
        m_clickBar->show();
    } else {
        m_clickBar->hide();
        removeInputView();
    }
    layoutPanel();
    // Called last, so the hook finds the panel already laid out.
    if (m_hooks.toggled)
        m_hooks.toggled();
}

void PVChatPanel::showInputView()
{
    if (!m_open)
        return;
    m_inputShown = true;
    m_input->show();
    // The input view shares the bottom edge with the click bar, which stays shown, so it has to
    // lie on top.
    m_input->raise();
    layoutPanel();
    QPointer<PVChatPanel> self(this);
    // Scrolling waits for a later turn of the event loop, so that it works with the table's new
    // height and the newest row stays in view above the input.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_table->scrollRowToVisible(self->m_list->count() - 1);
        },
        Qt::QueuedConnection);
}

// Also runs when the input view is already hidden, for instance on a click in the table, and then
// changes nothing visible.
void PVChatPanel::removeInputView()
{
    m_input->contenttTextfield()->clearFocus();
    m_inputShown = false;
    m_input->hide();
    layoutPanel();
}

void PVChatPanel::chatTableClick()
{
    removeInputView();
}

void PVChatPanel::chatTableViewDoubleClick(int row)
{
    // A negative row means that no row was hit.
    if (row < 0)
        return;
    const LearnMessagePtr message = m_list->messageAt(row);
    if (message && message->type == MessageType::Image)
        doubleClickWithRow(row);
}

void PVChatPanel::doubleClickWithRow(int row)
{
    // m_viewer changes only when a viewer was really opened; otherwise the earlier one is kept.
    if (LearnChatImageController *viewer = LearnChatImageController::openForMessage(m_list->messageAt(row)))
        m_viewer = viewer;
}

void PVChatPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

void PVChatPanel::layoutPanel()
{
    m_button->setGeometry(0, 0, width(), kButtonHeight);
    const int foot = height();
    m_clickBar->setGeometry(0, foot - PVClickInputBar::kHeight, width(), PVClickInputBar::kHeight);
    m_input->setGeometry(0, foot - kInputHeight, width(), kInputHeight);
    // What the table leaves free at the bottom: nothing when closed, else the height of the input
    // view or of the click bar.
    const int below = !m_open ? 0 : m_inputShown ? kInputHeight : PVClickInputBar::kHeight;
    // With a panel 500 high, a button of 40 and 50 left free below, the table would get 410. The
    // lower bound of 0 keeps a very small panel from asking for a negative height.
    m_table->setGeometry(0, kButtonHeight, width(), std::max(0, foot - kButtonHeight - below));
    // In a low panel the bottom bars reach up over the button; raising it keeps it clickable.
    m_button->raise();
}

// ---- rows ------------------------------------------------------------------------------------

void PVChatPanel::append(const LearnMessagePtr &message)
{
    m_list->append(message);
    // The table has to learn of the new row before it can scroll to it.
    m_table->reloadData();
    if (m_list->count() > 0)
        m_table->scrollRowToVisible(m_list->count() - 1);
}

void PVChatPanel::reload()
{
    m_table->reloadData();
}

// The msgId is not set here: PVChatDelivery gives a text its number on the first send, and a
// picture gets none.
LearnMessagePtr PVChatPanel::ownMessage(MessageType type) const
{
    auto message = std::make_shared<LearnMessage>();
    message->relation = MessageRelation::Myself;
    message->type = type;
    message->avatar = ownAvatar;
    message->nickname = ownNickname;
    message->time = hourMinuteString(QDateTime::currentDateTime());
    return message;
}

void PVChatPanel::received(const QString &userId, const QString &content, MessageType type)
{
    auto message = std::make_shared<LearnMessage>();
    // Only what the row shows of a text is kept: one member's long text holds no more memory.
    message->content = type == MessageType::Text ? LearnChatText::cutForDisplay(content) : content;
    message->type = type;
    // Relation, avatar and nickname are looked up in the lesson when the line arrives and stored
    // with it.
    message->relation = PVLessonPeople::relationFromUserId(lesson, userId);
    message->avatar = PVLessonPeople::avatarFromUserId(lesson, userId);
    message->nickname = PVLessonPeople::nicknameFromUserId(lesson, userId);
    message->time = hourMinuteString(QDateTime::currentDateTime());
    append(message);
    // The line is listed even while the chat is closed; the hook only announces it.
    if (!m_open && m_hooks.newMessageWhileClosed)
        m_hooks.newMessageWhileClosed();
}

void PVChatPanel::appendNotice(const QString &text)
{
    auto message = std::make_shared<LearnMessage>();
    message->relation = MessageRelation::Alert;
    message->content = text;
    append(message);
}

// ---- own lines -------------------------------------------------------------------------------

void PVChatPanel::sendTextWithText(const QString &text)
{
    LearnMessagePtr message = ownMessage(MessageType::Text);
    message->content = text;
    append(message); // listed, sending, before it goes out
    m_delivery.sendText(message);
}

void PVChatPanel::imageCropedWithImage(const QImage &image)
{
    LearnMessagePtr message = ownMessage(MessageType::Image);
    // The picture stays with the message because sending it again means uploading it again, and
    // PVChatDelivery::resend refuses a picture line without it.
    message->image = image;
    append(message);
    uploadImage(image, message);
}

// Encodes and shrinks in turn until the PNG fits. The result is empty for a null image, when
// encoding fails, or when a side would drop below one pixel.
QByteArray PVChatPanel::pngForUpload(const QImage &image, qint64 maximumBytes)
{
    QImage picture = image;
    while (!picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            return QByteArray();
        if (png.size() <= maximumBytes)
            return png;
        // Shrink by the square root of the overshoot, and by at least a tenth each round.
        const double factor = std::min(0.9, std::sqrt(double(maximumBytes) / double(png.size())));
        // For a limit of 1,000,000 bytes, a PNG of 4,000,000 gives factor 0.5, so 800 by 600
        // becomes 400 by 300. One of 1,100,000 would give 0.95, is held to 0.9 and becomes 720 by
        // 540. As both sides get smaller each round, the loop ends.
        const QSize next(int(picture.width() * factor), int(picture.height() * factor));
        if (next.width() < 1 || next.height() < 1)
            return QByteArray();
        picture = picture.scaled(next, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QByteArray();
}

void PVChatPanel::uploadImage(const QImage &image, const LearnMessagePtr &message)
{
    const QByteArray png = pngForUpload(image);
    if (png.isEmpty()) {
        logError(QStringLiteral("chat picture could not be encoded"));
        // Failure is the state resend asks for, so the line can be tried again.
        message->msgState = MessageState::Failure;
        reload();
        return;
    }
    // The answer may come after the panel is gone, so the handlers check this pointer; the message
    // is shared and stays valid by itself.
    QPointer<PVChatPanel> self(this);
    m_api->uploadImageWithImage(png)
        .successWithHandler([self, message](const QJsonObject &data) {
            if (!self)
                return;
            const QJsonValue url = data.value(QStringLiteral("url"));
            // An answer without a text address counts as a failed upload, and nothing is sent.
            if (!url.isString()) {
                logError(QStringLiteral("chat picture upload answered without an address"));
                message->msgState = MessageState::Failure;
                self->reload();
                return;
            }
            // Only here does the picture get a sequence number. The line keeps its state until
            // messageSent or messageFailed reports on that number.
            self->m_delivery.sendPictureAddress(message, url.toString());
        })
        .errorWithHandler([self, message](const QString &error) {
            logError(error);
            // The message is marked even without a panel; only the reload needs one.
            message->msgState = MessageState::Failure;
            if (self)
                self->reload();
        });
}

void PVChatPanel::messageSent(int64_t seq)
{
    // A number that belongs to no chat line changes nothing.
    m_delivery.delivered(seq);
    reload();
}

void PVChatPanel::messageFailed(const QString &error, int64_t seq)
{
    // The entry stays filed after a failure, so a later delivery report for the same number still
    // turns the line to success.
    m_delivery.failed(seq);
    reload();
    // Reconnecting depends on the error alone, even if the number is no chat line.
    if (PVChatDelivery::asksForReconnect(error) && m_hooks.reconnect)
        m_hooks.reconnect();
}

void PVChatPanel::resendFailMsgWithCell(LearnSendingCell *cell)
{
    // The row is looked up from the cell at the moment of the click, and a cell the table does not
    // place in a valid row is ignored.
    const int row = m_table->rowForView(cell);
    if (row < 0 || row >= m_list->count())
        return;
    const LearnMessagePtr message = m_list->messageAt(row);
    // A failed text has already gone out when this returns; a picture is only marked as sending,
    // and its upload is left to the panel.
    const PVChatDelivery::Resend what = m_delivery.resend(message);
    reload();
    // resend answers Upload only after checking that the message and its image exist, so both can
    // be dereferenced here.
    if (what == PVChatDelivery::Resend::Upload)
        uploadImage(*message->image, message);
}

void PVChatPanel::onFocus()
{
    // The hook hears true on gaining focus and false on losing it; it may be unset.
    if (m_hooks.inputFocus)
        m_hooks.inputFocus(true);
}

void PVChatPanel::loseFocus()
{
    if (m_hooks.inputFocus)
        m_hooks.inputFocus(false);
}
