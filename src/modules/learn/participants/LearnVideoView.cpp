/*
 * Builds the tile's layers once and from then on only shows, hides, moves or reparents them. Hover
 * and the joined state together decide when the controls show. A click on one changes the tile's
 * own state first where it has any, then tells the delegates through deliver(), and last sends the
 * message through the signalling object if there is one. Since a delegate may destroy the tile
 * during that call, the actions that go on afterwards check a guard before they touch a member.
 * Every layout change ends in layoutContent() or layoutLabels().
 */
#include "modules/learn/participants/LearnVideoView.h"

#include "general/utils/logger/LearnLogUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnImageButton.h"
#include "modules/learn/participants/LearnThumbCountView.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

const QColor kTextColor(0xf0, 0x64, 0x50);
constexpr int kStatusMaxWidth = 260;
constexpr qreal kVideoCornerRadius = 12;

// The picture of a switch, remembered by name so that its state can be read back.
void setNamedImage(NSImageView *view, const QString &name)
{
    view->setImage(ViewStyle::namedImage(name, QSize(LearnVideoView::kControlSize, LearnVideoView::kControlSize)));
    // The view is given only a picture, which does not tell its name; the property keeps the name
    // beside it.
    view->setProperty("imageName", name);
}

// The type parameter lets the same styling serve a plain QLabel and the NoticeLabel used for the
// status.
template <typename Label = QLabel> Label *makeLabel(QWidget *parent)
{
    auto *label = new Label(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(ViewStyle::systemFont(14));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTextColor);
    label->setPalette(palette);
    // Mouse events pass through the text, so a label lying over the tile does not swallow a press
    // or a drag.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A notice centred in at most `maximumWidth`: wrapped at words, and anywhere in a word longer
// than a line.
class NoticeLabel : public QLabel
{
public:
    explicit NoticeLabel(QWidget *parent) : QLabel(parent) {}
    int maximumWidth = 0;

    // Word wrapping cannot break a single long word, so its bounding box comes out wider than the
    // limit; only then does the text wrap at any character. With a limit of 260, a word 300 wide
    // is broken, while a sentence of short words keeps its words whole.
    int flags() const
    {
        const int words = Qt::AlignCenter | Qt::TextWordWrap;
        return textFits(words) ? words : int(Qt::AlignCenter | Qt::TextWrapAnywhere);
    }
    QSize fittedSize() const
    {
        // Without a limit there is nothing to wrap against, so the label's ordinary size hint
        // serves.
        if (maximumWidth <= 0)
            return sizeHint();
        // The height of 100000 is just room enough that only the width limits the text.
        return fontMetrics().boundingRect(QRect(0, 0, maximumWidth, 100000), flags(), text()).size();
    }

protected:
    // Draws the text itself with the flags used for measuring; were the two to differ, the lines
    // could break elsewhere than fittedSize() reckoned and be cut off.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), flags(), text());
    }

private:
    bool textFits(int wordFlags) const
    {
        return fontMetrics().boundingRect(QRect(0, 0, maximumWidth, 100000), wordFlags, text()).width() <= maximumWidth;
    }
};

// A black cover over the video.
class CoverView : public QWidget
{
public:
    explicit CoverView(QWidget *parent) : QWidget(parent)
    {
        // A child widget paints no background of its own by default, so the black in the palette
        // shows only with this switched on.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

LearnVideoView::LearnVideoView(QWidget *parent) : LearnVideoView(QRect(0, 0, 260, 194), parent) {}

LearnVideoView::LearnVideoView(const QRect &frame, QWidget *parent) : LearnDraggaleView(parent)
{
    // The tile is not visible yet, so Qt holds back the resize event until it is shown;
    // resizeEvent() therefore does not run while the child pointers below are still null.
    setGeometry(frame);
    // Controls taken off the tile are moved under this hidden child instead of being deleted, so
    // the pointers to them stay valid and later calls on them need no null check.
    m_removed = new QWidget(this);
    m_removed->hide();
    m_removed->setObjectName(QStringLiteral("removedFromTile"));

    // Back to front: cover (tip, status), audio, drawing, reward, zoom, nickname, counter.
    m_coverView = new CoverView(this);
    m_coverView->setObjectName(QStringLiteral("coverView"));
    m_tipLabel = makeLabel(m_coverView);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    auto *status = makeLabel<NoticeLabel>(m_coverView);
    status->maximumWidth = kStatusMaxWidth;
    // Stored as a plain QLabel; layoutLabels() casts it back, so this must remain a NoticeLabel.
    m_statusLabel = status;
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));

    m_audioSwitch = new NSImageView(this);
    m_audioSwitch->setObjectName(QStringLiteral("audioSwitch"));
    setNamedImage(m_audioSwitch, QStringLiteral("audio_on"));
    // The switches are plain pictures without a click signal, unlike the two image buttons below,
    // so a click gesture is attached to each.
    LearnClickGesture::attach(m_audioSwitch, this, [this] { audioSwitchClick(); });

    m_drawlineSwitch = new NSImageView(this);
    m_drawlineSwitch->setObjectName(QStringLiteral("drawlineSwitch"));
    setNamedImage(m_drawlineSwitch, QStringLiteral("penbtn_enable"));
    LearnClickGesture::attach(m_drawlineSwitch, this, [this] { drawlineSwitchClick(); });

    m_encourageBtn = new LearnImageButton(QStringLiteral("encourage"), QStringLiteral("encourage_pressed"), this);
    m_encourageBtn->setObjectName(QStringLiteral("encourageBtn"));
    connect(m_encourageBtn, &QAbstractButton::clicked, this, [this] { encourageEvent(); });

    m_zoomBtn = new LearnImageButton(QStringLiteral("video_zoomin"), QStringLiteral("video_zoomin_pressed"), this);
    m_zoomBtn->setObjectName(QStringLiteral("zoomBtn"));
    connect(m_zoomBtn, &QAbstractButton::clicked, this, [this] { zoomInEvent(); });
    m_zoomBtn->hide();

    m_nicknameLabel = makeLabel(this);
    m_nicknameLabel->setObjectName(QStringLiteral("nicknameLabel"));
    m_nicknameLabel->hide(); // shown by the first nickname

    m_encourageBtn->hide();
    m_audioSwitch->hide();
    m_drawlineSwitch->hide();
    m_coverView->hide();
    // Sets the first notice while the cover is hidden, so it is read only once the cover is shown.
    // It lays out the labels, so it must come after the nickname, tip and status labels exist.
    cameraLoadFaild();

    m_thumbView = new LearnThumbCountView(this);
    m_thumbView->setObjectName(QStringLiteral("thumbView"));
    m_thumbView->raise();
    // Has to come last, since it places every control, the counter included.
    layoutContent();
}

LearnIMUtil *LearnVideoView::imUtil() const
{
    return m_imUtil.data();
}

void LearnVideoView::setIMUtil(LearnIMUtil *util)
{
    m_imUtil = util;
}

bool LearnVideoView::holds(const QWidget *control) const
{
    return control && control->parentWidget() == this;
}

// ---- state ----

void LearnVideoView::setUserId(const QString &userId)
{
    m_userId = userId;
    // The comparison is made only at this moment: a signalling object assigned later does not take
    // the counter away until the id is set again. holds() skips a counter that has already gone.
    if (m_imUtil && m_userId == m_imUtil->user().teacherId && holds(m_thumbView))
        m_thumbView->setParent(m_removed); // for good: nothing adds it back
}

void LearnVideoView::setAllControlsVisible(bool visible)
{
    for (QWidget *control : {static_cast<QWidget *>(m_encourageBtn), static_cast<QWidget *>(m_drawlineSwitch),
                             static_cast<QWidget *>(m_audioSwitch), static_cast<QWidget *>(m_zoomBtn)})
        control->setVisible(visible);
}

void LearnVideoView::setUserJoined(bool joined)
{
    m_userJoined = joined;
    // With the pointer elsewhere only the flag changes, and mouseEntered() shows the controls
    // later. With the pointer already on the tile no new enter event would come, so they are
    // switched here.
    if (m_isMouseEntered)
        setAllControlsVisible(joined);
}

void LearnVideoView::setScreenShare(bool share)
{
    m_screenShare = share;
    // The end of a share does not bring the button back at once; the next mouseEntered() does.
    if (share)
        m_zoomBtn->hide();
}

void LearnVideoView::setVideoViewDelegate(LearnVideoViewDelegate *delegate)
{
    m_videoViewDelegate = delegate;
    // deliver() walks this list and not the single pointer above, so a delegate assigned earlier
    // keeps receiving messages after another takes its place.
    m_delegates.append(WeakDelegate<LearnVideoViewDelegate>(delegate));
}

template <typename Message> void LearnVideoView::deliver(Message message)
{
    // A copy: a receiver may assign another delegate while it is being told.
    const QList<WeakDelegate<LearnVideoViewDelegate>> entries = m_delegates;
    // A receiver may delete the tile. The guard then reads null and the loop stops before `this`
    // is passed on again; the copied list is local and outlives the tile.
    QPointer<LearnVideoView> guard(this);
    for (const WeakDelegate<LearnVideoViewDelegate> &entry : entries) {
        if (!guard)
            return;
        if (LearnVideoViewDelegate *receiver = entry.get())
            (receiver->*message)(this);
    }
}

// ---- what to show ----

void LearnVideoView::setNicknameWithName(const QString &name)
{
    m_nicknameLabel->setText(name);
    m_nicknameLabel->show();
    layoutLabels();
}

// Tip and status share the centre of the cover, so showing one hides the other. The cover itself
// is left as it is: on an uncovered tile the text waits until the cover appears.
void LearnVideoView::setTipWithTip(const QString &tip)
{
    m_tipLabel->show();
    m_tipLabel->setText(tip);
    layoutLabels();
    m_statusLabel->hide();
}

void LearnVideoView::setStatusWithTip(const QString &tip)
{
    m_statusLabel->show();
    m_statusLabel->setText(tip);
    layoutLabels();
    m_tipLabel->hide();
}

void LearnVideoView::cameralControl()
{
    setStatusWithTip(QStringLiteral("Camera closed"));
}

void LearnVideoView::cameraLoadFaild()
{
    setStatusWithTip(QStringLiteral("Video not ready"));
}

void LearnVideoView::setSelfVideo()
{
    // Must be set before layoutContent(), which then moves the zoom button into the first place of
    // the row, left free by the three controls removed here.
    m_selfVideo = true;
    for (QWidget *control : {static_cast<QWidget *>(m_audioSwitch), static_cast<QWidget *>(m_drawlineSwitch),
                             static_cast<QWidget *>(m_encourageBtn)}) {
        // On a repeated call the controls already have another parent and are passed over.
        if (holds(control))
            control->setParent(m_removed);
    }
    layoutContent();
}

void LearnVideoView::setVideoHidden(bool hidden)
{
    // The video is hidden by covering it: the render view itself stays in place and visible
    // beneath.
    m_coverView->setHidden(!hidden);
}

// A share covers the video and shows the tip; its end uncovers the video and readies the status
// for the next time the cover shows.
void LearnVideoView::setVideoShare(bool share)
{
    setVideoHidden(share);
    m_tipLabel->setHidden(!share);
    m_statusLabel->setHidden(share);
}

void LearnVideoView::disableVideoLayout()
{
    // Leaves the status label alone, so the cover carries whichever notice was last set if that
    // label is not hidden.
    m_coverView->show();
    m_tipLabel->hide();
}

void LearnVideoView::enableVideoLayout()
{
    m_coverView->hide();
    m_tipLabel->show();
}

void LearnVideoView::addVideoViewWithView(QWidget *view)
{
    if (m_videoView) {
        // Taken out of the tile before the new view comes in, because Qt deletes the children of a
        // widget along with it. Passing the current view again works too: it is detached here and
        // attached anew below.
        m_videoView->setParent(nullptr); // the media layer owns its render views
        m_videoView->hide();
    }
    // Null is accepted and leaves the tile without a render view, in which case zoomInEvent()
    // tells no one.
    m_videoView = view;
    if (!view)
        return;
    view->setParent(this);
    // The cover is the rearmost visible layer, so going under it also puts the video behind every
    // control and label.
    view->stackUnder(m_coverView);
    // Needed before the corners are computed, since they are taken from the view's own rectangle.
    view->setGeometry(rect());
    // Rounded corners; a red shadow, at the default offset and blur, goes with the view.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(view->rect()), kVideoCornerRadius, kVideoCornerRadius);
    view->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    view->setProperty("cornerRadius", kVideoCornerRadius);
    view->setProperty("shadowColor", QColor(0xff, 0x00, 0x00));
    view->show();
}

// ---- actions ----

void LearnVideoView::encourageEvent()
{
    LearnLogUtil::logInfo(QStringLiteral("encourageEvent"), "encourageEvent()", __LINE__);
    QPointer<LearnVideoView> guard(this);
    deliver(&LearnVideoViewDelegate::encourage);
    // The delegates have run by now, so both the tile and the signalling object are checked again
    // before sending. The counter is not raised here.
    if (guard && m_imUtil)
        m_imUtil->sendEncourageMessage(m_userId);
}

void LearnVideoView::zoomInEvent()
{
    LearnLogUtil::logInfo(QStringLiteral("zoomInEvent"), "zoomInEvent()", __LINE__);
    if (m_videoView)
        deliver(&LearnVideoViewDelegate::videoZoomIn);
}

void LearnVideoView::audioSwitchClick()
{
    // Flipped before anything is told, so a delegate that asks isAudioOpen() gets the new state.
    // From the initial true, the first click gives false: audioClose, the "audiooff" picture and
    // the disable message.
    m_isAudioOpen = !m_isAudioOpen;
    const bool open = m_isAudioOpen;
    // State and user are copied because a delegate may change either on the tile; the picture and
    // the message still belong to the click that was made.
    const QString user = m_userId;
    LearnLogUtil::logInfo(open ? QStringLiteral("open audioSwitchClick") : QStringLiteral("close audioSwitchClick"),
                          "audioSwitchClick()", __LINE__);
    QPointer<LearnVideoView> guard(this);
    deliver(open ? &LearnVideoViewDelegate::audioOpen : &LearnVideoViewDelegate::audioClose);
    if (!guard)
        return;
    setNamedImage(m_audioSwitch, open ? QStringLiteral("audio_on") : QStringLiteral("audiooff"));
    if (!m_imUtil)
        return;
    if (open)
        imUtil()->sendEnableRemoteAudioMessage(user);
    else
        imUtil()->sendDisableRemoteAudioMessage(user);
}

void LearnVideoView::drawlineSwitchClick()
{
    // Works as audioSwitchClick() does, with the drawing permission: the first click turns the
    // initial true into false and sends the disable message.
    m_isDrawLineOpen = !m_isDrawLineOpen;
    const bool open = m_isDrawLineOpen;
    const QString user = m_userId;
    LearnLogUtil::logInfo(open ? QStringLiteral("open drawlineSwitchClick")
                               : QStringLiteral("close drawlineSwitchClick"),
                          "drawlineSwitchClick()", __LINE__);
    QPointer<LearnVideoView> guard(this);
    deliver(open ? &LearnVideoViewDelegate::drawlineOpen : &LearnVideoViewDelegate::drawlineClose);
    if (!guard)
        return;
    // The picture changes only in a click; setIsDrawLineOpen() stores the flag and leaves the
    // picture as it is.
    setNamedImage(m_drawlineSwitch, open ? QStringLiteral("penbtn_enable") : QStringLiteral("penbtn_disable"));
    if (!m_imUtil)
        return;
    if (open)
        imUtil()->sendEnableRemoteDrawLineMessage(user);
    else
        imUtil()->sendDisableRemoteDrawLineMessage(user);
}

// ---- hover ----

void LearnVideoView::mouseEntered()
{
    // Recorded even for a user who has not joined, so that setUserJoined() can show the controls
    // if the user joins under a resting pointer.
    m_isMouseEntered = true;
    if (!m_userJoined)
        return;
    m_encourageBtn->show();
    m_drawlineSwitch->show();
    m_audioSwitch->show();
    if (!m_screenShare)
        m_zoomBtn->show();
}

void LearnVideoView::mouseExited()
{
    m_isMouseEntered = false;
    setAllControlsVisible(false);
}

void LearnVideoView::enterEvent(QEnterEvent *event)
{
    LearnDraggaleView::enterEvent(event);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        mouseEntered();
}

void LearnVideoView::leaveEvent(QEvent *event)
{
    LearnDraggaleView::leaveEvent(event);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        mouseExited();
}

// ---- layout ----

void LearnVideoView::resizeEvent(QResizeEvent *event)
{
    LearnDraggaleView::resizeEvent(event);
    layoutContent();
}

void LearnVideoView::layoutContent()
{
    // In the default tile of 260 × 194 the row starts at y = 194 - 10 - 34 = 150 and moves on by
    // 44, giving x = 10, 54, 98 and 142. On the own tile zoom takes x = 10.
    const int bottom = height() - kMargin - kControlSize;
    const int step = kControlSize + kMargin;
    m_coverView->setGeometry(rect());
    if (m_videoView)
        m_videoView->setGeometry(rect());
    m_audioSwitch->setGeometry(kMargin, bottom, kControlSize, kControlSize);
    m_drawlineSwitch->setGeometry(kMargin + step, bottom, kControlSize, kControlSize);
    m_encourageBtn->setGeometry(kMargin + 2 * step, bottom, kControlSize, kControlSize);
    m_zoomBtn->setGeometry(m_selfVideo ? kMargin : kMargin + 3 * step, bottom, kControlSize, kControlSize);
    m_thumbView->resize(m_thumbView->sizeHint());
    m_thumbView->move(12, 10);
    layoutLabels();
}

void LearnVideoView::layoutLabels()
{
    // Nickname: top-right, growing to the left, never wider than the tile leaves room for.
    const QSize nick = m_nicknameLabel->sizeHint();
    // A name 80 wide gets 84, so in a tile 260 wide it starts at x = 166 and ends 10 from the
    // edge; a long one stops at 240. The inner maximum keeps the width from going negative in a
    // tile narrower than 20.
    const int nickWidth = qMin(nick.width() + 4, qMax(0, width() - 2 * kMargin));
    m_nicknameLabel->setGeometry(width() - kMargin - nickWidth, kMargin, nickWidth, nick.height());

    const QRect cover = m_coverView->rect();
    const QSize tip = m_tipLabel->sizeHint();
    // Moves the label by the distance between the two centres: a cover of 260 × 194 has its centre
    // at (129, 96), a tip of 101 × 17 at (50, 8), so the tip lands at (79, 88).
    m_tipLabel->setGeometry(QRect(QPoint(0, 0), tip).translated(cover.center() - QRect(QPoint(0, 0), tip).center()));

    const QSize status = static_cast<NoticeLabel *>(m_statusLabel)->fittedSize();
    m_statusLabel->setGeometry(
        QRect(QPoint(0, 0), status).translated(cover.center() - QRect(QPoint(0, 0), status).center()));
}
