#pragma once
// The row of a message the signed-in teacher wrote: avatar at the right, "Me" and the time, the
// text in a coral bubble or a picture thumbnail, and left of it a spinner while sending or a fail
// mark after a failed send; a click on the fail mark asks the delegate to send again.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/chat/LearnChatCell.h"

class LearnSendingCell;
class LearnWrapLabel;

class LearnSendingCellDelegate
{
public:
    virtual ~LearnSendingCellDelegate() = default;
    virtual void resendFailMsgWithCell(LearnSendingCell *cell) = 0;
};

class LearnSendingCell : public LearnChatCell
{
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("right");

    explicit LearnSendingCell(QWidget *parent = nullptr);

    QString identifier() const override { return kIdentifier; }
    void fillDataWithData(const LearnMessagePtr &message) override;
    void resendEvent();

    // Held weakly: the row never keeps its owner alive.
    LearnSendingCellDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(LearnSendingCellDelegate *delegate) { m_delegate = delegate; }

    NSImageView *avatar() const { return m_avatar; }
    LearnElideLabel *nickname() const { return m_nickname; }
    LearnWrapLabel *message() const { return m_message; }
    QWidget *bubble() const { return m_bubble; }
    LearnThumbnailView *imageContent() const { return m_imageContent; }
    LearnElideLabel *time() const { return m_time; }
    LearnSpinner *indicator() const { return m_indicator; }
    NSImageView *failIndicator() const { return m_failIndicator; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();

    NSImageView *m_avatar;
    LearnElideLabel *m_nickname;
    QWidget *m_bubble;
    LearnWrapLabel *m_message;
    LearnThumbnailView *m_imageContent;
    LearnElideLabel *m_time;
    LearnSpinner *m_indicator;
    NSImageView *m_failIndicator;
    WeakDelegate<LearnSendingCellDelegate> m_delegate;
    bool m_textForm = true;
    bool m_stateShown = false;
};
