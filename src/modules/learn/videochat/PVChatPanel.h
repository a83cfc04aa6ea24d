#pragma once
// The chat panel at the foot of the video column: the chat button that opens and closes it, the
// chat list, the click bar at its foot and the input bar over it. Open, the panel shows the click
// bar; a click on it brings the input bar, a click in the list takes it away again; closed, both go.
// A double click on a picture row opens the picture in a viewer window of its own. Own texts and pictures become rows at once and follow their
// delivery (PVChatDelivery); pictures are uploaded as PNG first. Lines from others are named
// from the lesson's people (PVLessonPeople).

#include "models/ScheduleLesson.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnInputView.h"
#include "modules/learn/chat/LearnMessage.h"
#include "modules/learn/chat/LearnResponderTextField.h"
#include "modules/learn/chat/LearnSendingCell.h"
#include "modules/learn/videochat/PVChatDelivery.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LearnAPIRequestUtil;
class LearnChatList;
class PVClickInputBar;
class LearnChatTableView;
class QPushButton;

class PVChatPanel : public QWidget,
                    public LearnInputViewDelegate,
                    public LearnSendingCellDelegate,
                    public LearnTextFieldDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 40;
    static constexpr int kInputHeight = 200;
    // The largest PNG every client loads.
    static constexpr qint64 kMaximumPictureBytes = 20 * 1024 * 1024;

    struct Hooks
    {
        PVChatDelivery::Send sendText;
        PVChatDelivery::Send sendPicture;
        std::function<void()> newMessageWhileClosed;
        std::function<void()> reconnect;
        std::function<void(bool)> inputFocus;
        std::function<void()> toggled;
    };

    PVChatPanel(Hooks hooks, QWidget *parent = nullptr);
    ~PVChatPanel() override;

    std::optional<ScheduleLesson> lesson;
    // The signed-in teacher's avatar and nickname, which the teacher's own rows show.
    QString ownAvatar;
    QString ownNickname;

    static constexpr QRgb kOpenButtonColor = 0x2f3244;
    static constexpr QRgb kClosedButtonColor = 0xff8278;

    bool isChatOpen() const { return m_open; }
    // Opens a closed panel (with its click bar) and closes an open one (without either bar).
    void openChat();
    // The input bar over the click bar; the last row is scrolled into view right after.
    void showInputView();
    // Takes the input bar away; its field loses the focus.
    void removeInputView();
    bool isInputViewShown() const { return m_inputShown; }
    // The list's single and double clicks (row −1: below the last row).
    void chatTableClick();
    void chatTableViewDoubleClick(int row);
    // A viewer window for the picture of `row`.
    void doubleClickWithRow(int row);
    // The latest picture viewer, while its window is open.
    LearnChatImageController *pictureViewer() const { return m_viewer; }

    // A chat line from another participant (a text, or a picture's address).
    void received(const QString &userId, const QString &content, MessageType type);
    // A notice row ("Connected to chat server." and the like).
    void appendNotice(const QString &text);

    // Delivery reports of the signalling layer (every message it sent, not only chat).
    void messageSent(int64_t seq);
    void messageFailed(const QString &error, int64_t seq);

    // LearnInputViewDelegate
    void sendTextWithText(const QString &text) override;
    void upSelected() override {}
    void downSelected() override {}
    void imageCropedWithImage(const QImage &image) override;
    // LearnSendingCellDelegate
    void resendFailMsgWithCell(LearnSendingCell *cell) override;
    // LearnTextFieldDelegate
    void onFocus() override;
    void loseFocus() override;

    void uploadImage(const QImage &image, const LearnMessagePtr &message);
    // The picture as PNG, scaled down until it is at most `maximumBytes`; empty when it cannot be encoded.
    static QByteArray pngForUpload(const QImage &image, qint64 maximumBytes = kMaximumPictureBytes);

    LearnChatList *chatList() const { return m_list; }
    LearnChatTableView *chatTable() const { return m_table; }
    LearnInputView *inputView() const { return m_input; }
    QPushButton *chatButton() const { return m_button; }
    PVClickInputBar *clickInputBar() const { return m_clickBar; }
    LearnAPIRequestUtil *apiRequest() const { return m_api; }
    const PVChatDelivery &delivery() const { return m_delivery; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LearnMessagePtr ownMessage(MessageType type) const;
    void append(const LearnMessagePtr &message);
    void reload();
    void layoutPanel();
    void paintButton();

    Hooks m_hooks;
    PVChatDelivery m_delivery;
    bool m_open = true;
    bool m_inputShown = true;
    QPushButton *m_button;
    LearnChatList *m_list;
    LearnChatTableView *m_table;
    PVClickInputBar *m_clickBar;
    LearnInputView *m_input;
    QPointer<LearnChatImageController> m_viewer;
    LearnAPIRequestUtil *m_api;
};
