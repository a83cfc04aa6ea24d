/*
 * Turns a lesson's video records into rows inside a scrolling container, giving each row its
 * addresses, local paths and starting state. The rows are not kept in a list of their own: they
 * are found again by walking the container's children, which is how a change of screen sharing
 * reaches them. Closing detaches the panel, resets the controlling button and calls the close
 * handler last.
 */
#include "modules/learn/courseware/LearnShipinView.h"

#include "modules/learn/session/ClassroomSession.h"

#include "general/utils/Color.h"
#include "general/views/FlippedClipView.h"
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/courseware/LearnCoursewarePanel.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

LearnShipinView::LearnShipinView(ClassroomSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_container(new VideoListView)
    , m_close(new LearnCloseButton(this))
    , m_title(new QLabel(QStringLiteral("Video"), this))
    , m_scroll(new FlippedClipView(this))
{
    resize(kShownSize);
    // Only the list's own frame: the rows paint their own backgrounds.
    LearnCoursewarePanel::dress(
        this, m_close, m_title, m_scroll, m_container, [this] { closeEvent(); },
        QStringLiteral("FlippedClipView { background: transparent; border: none; }"));
}

QList<LearnVideoUnitView *> LearnShipinView::videoUnits() const
{
    QList<LearnVideoUnitView *> rows;
    for (QObject *child : m_container->children()) {
        if (auto *row = qobject_cast<LearnVideoUnitView *>(child))
            rows.append(row);
    }
    return rows;
}

void LearnShipinView::resizeEvent(QResizeEvent *)
{
    // The title ends 16 from the right edge, and its middle is at y 30, level with the close
    // control's middle (20 + 20 / 2).
    m_title->move(width() - 16 - m_title->width(), 30 - m_title->height() / 2);
    // At the shown size of 300 by 420 this gives 280 by 350, so the view is exactly as wide as the
    // list.
    m_scroll->setGeometry(10, 60, width() - 20, height() - 70);
    if (m_placeholder)
        m_placeholder->setGeometry((width() - 200) / 2, 100, 200, 201);
}

void LearnShipinView::setResources(const std::optional<QList<LessonVideo>> &resources)
{
    m_resources = resources;
    bool made = false;
    if (resources) {
        for (const LessonVideo &video : *resources) {
            made = true;
            const std::optional<LessonAudio> voice = video.voice();
            // A row starts as ready only when the picture file and its sound file are both local:
            // a downloaded video without a voice record, or with one not yet downloaded, starts at
            // 0.
            const bool present = video.isDownloaded() && voice && voice->isDownloaded();
            addShipinView(video.name().value_or(QString()), video.path().value_or(QString()),
                          video.localPath().value_or(QString()), voice ? voice->path().value_or(QString()) : QString(),
                          voice ? voice->localPath().value_or(QString()) : QString(), present ? 1 : 0,
                          video.pic().value_or(QString()), video.checksum());
        }
    }
    if (!made && !m_placeholder) {
        m_placeholder = new NSImageView(this);
        m_placeholder->setImage(ViewStyle::namedImage(QStringLiteral("video_default"), {200, 201}));
        m_placeholder->setGeometry((width() - 200) / 2, 100, 200, 201);
        // Kept beneath its siblings, so it cannot cover the list or the close control.
        m_placeholder->lower();
        m_placeholder->show();
    }
}

void LearnShipinView::addShipinView(const QString &title, const QString &url, const QString &fileURL,
                                    const QString &voiceURL, const QString &voiceFileURL, int state,
                                    const QString &coverURL, const QString &checksum)
{
    auto *row = new LearnVideoUnitView(m_session, 0);
    row->setTitle(title);
    row->setVideoURL(url);
    row->setFileURL(fileURL);
    row->setChecksum(checksum);
    row->setVoiceURL(voiceURL);
    row->setVoiceFileURL(voiceFileURL);
    row->setCoverURL(coverURL);
    // The state comes after the addresses and paths, so the row already has its files when it
    // turns ready.
    row->setState(state);
    row->setParent(m_container);
    // Qt hides a widget when its parent changes, so the row has to be shown explicitly before the
    // list is laid out again.
    row->show();
    m_container->updateFrame();
}

void LearnShipinView::setScreenShareOn(bool on)
{
    for (LearnVideoUnitView *row : videoUnits())
        row->setScreenShareOn(on);
}

// Takes no event, so it does not override Qt's handler of the same name; it runs from the close
// control or a direct call.
void LearnShipinView::closeEvent()
{
    hide();
    // Without a parent the panel is no longer deleted along with the board, so its lifetime is up
    // to whoever holds it.
    setParent(nullptr);
    m_close->close()->hide();
    if (m_controlBtn)
        m_controlBtn->setIsSelected(false);
    if (m_closeHandler) {
        // A copy is called, so the running function stays alive even if it replaces the stored
        // handler.
        const auto handler = m_closeHandler;
        handler();
    }
}

void LearnShipinView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Color::initWithRgb(0xFFFFFF, 0.9f));
    gradient.setColorAt(1, Color::initWithRgb(0xFFEFE8, 0.9f));
    painter.fillPath(path, gradient);
}
