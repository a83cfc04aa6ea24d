#pragma once
// The row of a message written by somebody else: avatar at the left, the name (with "（T）" for a
// teacher) and the time, the text in a light bubble or a picture thumbnail.

#include "modules/learn/chat/LearnChatCell.h"

class LearnWrapLabel;

class LearnComingCell : public LearnChatCell
{
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("left");

    explicit LearnComingCell(QWidget *parent = nullptr);

    QString identifier() const override { return kIdentifier; }
    void fillDataWithData(const LearnMessagePtr &message) override;

    NSImageView *avatar() const { return m_avatar; }
    LearnElideLabel *nickname() const { return m_nickname; }
    LearnWrapLabel *message() const { return m_message; }
    QWidget *bubble() const { return m_bubble; }
    LearnThumbnailView *imageContent() const { return m_imageContent; }
    LearnElideLabel *time() const { return m_time; }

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
};

// A notice of the system: one grey line (or more, wrapped) 20 points from the left edge.
class LearnAlertCell : public LearnChatCell
{
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("alert");

    explicit LearnAlertCell(QWidget *parent = nullptr);

    QString identifier() const override { return kIdentifier; }
    void fillDataWithData(const LearnMessagePtr &message) override;
    LearnWrapLabel *message() const { return m_message; }

private:
    LearnWrapLabel *m_message;
};
