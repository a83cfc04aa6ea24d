#pragma once
// What the three chat rows share: the identifier under which the list reuses them, and the fill
// with one record.

#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnMessage.h"

#include "general/views/NSImageView.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <utility>

class LearnChatCell : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // "right", "left" or "alert".
    virtual QString identifier() const = 0;
    virtual void fillDataWithData(const LearnMessagePtr &message) = 0;
    // The text the list already laid out for the next fill, so that it is not laid out again.
    void setLaidOutText(LearnLaidOutTextPtr laid) { m_laid = std::move(laid); }

protected:
    LearnLaidOutTextPtr takeLaidOutText() { return std::exchange(m_laid, {}); }

private:
    LearnLaidOutTextPtr m_laid;
};

// A one-line plain-text label cut with an ellipsis beyond its maximum width; `text()` keeps the
// whole text.
class LearnElideLabel : public QLabel
{
    Q_OBJECT
public:
    LearnElideLabel(int pixelSize, const QColor &color, int maximumWidth, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);

private:
    QString m_full;
    int m_maximumWidth;
};

namespace LearnChatCells {
// A 32-point circular avatar at `address`, "login_default_avatar" when it cannot be loaded.
void loadAvatar(NSImageView *avatar, const QString &address);
// A received picture as an 80 × 88 thumbnail; the failed-picture mark when it cannot be loaded.
void loadThumbnail(NSImageView *thumbnail, const QString &address);
// Whether the thumbnail shows the failed-picture mark.
bool showsFailedMark(const NSImageView *thumbnail);
// A picture scaled to fill a row's 80 x 88 thumbnail and cropped at its centre.
QPixmap thumbnail(const QPixmap &picture);
} // namespace LearnChatCells

// An 80 × 88 picture thumbnail framed by a 1-point 0xff8278 border with corners of radius 8,
// drawn over the picture.
class LearnThumbnailView : public NSImageView
{
    Q_OBJECT
public:
    explicit LearnThumbnailView(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_border;
};

// A small spinner that turns while animating and visible.
class LearnSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LearnSpinner(QWidget *parent = nullptr);
    bool isAnimating() const { return m_animating; }
    void startAnimation();
    void stopAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool m_animating = false;
    int m_timer = 0;
    int m_step = 0;
};
