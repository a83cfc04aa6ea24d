/*
 * Shows the class's audio resources as a draggable list and keeps the rows in step with the player
 * registry. Resources become rows whose first state depends on whether the file is already
 * downloaded. The constructor makes the panel the registry's delegate, and the registry's calls
 * then reset the row states so that one row at most shows as playing. Closing detaches the panel
 * without deleting it and then runs the board's handler.
 */
#include "modules/learn/courseware/LearnYinpinView.h"

#include "modules/learn/session/ClassroomSession.h"

#include "modules/learn/util/LearnMediaPlayers.h"

#include "general/utils/Color.h"
#include "general/utils/LessonResource.h"
#include "general/views/FlippedClipView.h"
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnCoursewarePanel.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LearnYinpinView::LearnYinpinView(ClassroomSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_container(new VideoListView)
    , m_close(new LearnCloseButton(this))
    , m_title(new QLabel(QStringLiteral("Audio"), this))
    , m_scroll(new FlippedClipView(this))
{
    resize(kShownSize);
    LearnCoursewarePanel::dress(
        this, m_close, m_title, m_scroll, m_container, [this] { closeEvent(); },
        QStringLiteral("background: transparent;"));

    m_session.players().delegate = this;
}

void LearnYinpinView::resizeEvent(QResizeEvent *)
{
    m_title->move(width() - 16 - m_title->width(), 30 - m_title->height() / 2);
    // At the shown size of 300 by 420 the list gets 280 by 350, starting at 10,60.
    m_scroll->setGeometry(10, 60, width() - 20, height() - 70);
    if (m_placeholder)
        m_placeholder->setGeometry((width() - 200) / 2, 100, 200, 201);
}

void LearnYinpinView::setResources(const std::vector<std::shared_ptr<LessonResource>> &resources)
{
    m_resources = resources;
    for (const auto &resource : resources) {
        // Null entries get no row, so a list holding nothing but nulls still brings up the
        // placeholder.
        if (!resource)
            continue;
        const bool present = resource->isDownloaded();
        auto *row = new LearnAudioUnitView(m_session, present ? 1 : 0);
        row->setState(present ? 1 : 0);
        row->setTitle(resource->name().value_or(QString()));
        row->setAudioURL(resource->path().value_or(QString()));
        row->setFileURL(resource->localPath().value_or(QString()));
        row->setChecksum(resource->checksum());
        row->setParent(m_container);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        m_unitList.append(row);
        m_container->updateFrame();
    }
    // The picture stands in for an empty list, and stays behind rows that come later.
    if (m_unitList.isEmpty() && !m_placeholder) {
        m_placeholder = new NSImageView(this);
        m_placeholder->setImage(ViewStyle::namedImage(QStringLiteral("audio_default"), {200, 201}));
        m_placeholder->setGeometry((width() - 200) / 2, 100, 200, 201);
        m_placeholder->lower();
        m_placeholder->show();
    }
}

void LearnYinpinView::closeEvent()
{
    hide();
    // Without a parent the panel would be a window of its own, so it has to be given one again
    // before it is next shown.
    setParent(nullptr);
    // The panel leaves from under the pointer, so the cross gets no leave event to hide it.
    m_close->close()->hide();
    if (m_controlBtn)
        m_controlBtn->setIsSelected(false);
    if (m_closeHandler) {
        // Runs from a copy, so the handler may replace m_closeHandler or destroy the panel while
        // it is running.
        const auto handler = m_closeHandler;
        handler();
    }
}

// With row states 0, 2, 1 and the third row's player starting, the states become 0, 1, 2: rows not
// downloaded are skipped, and the previous player's row falls back to ready.
void LearnYinpinView::audioPlay(LearnCoursewareAudioPlayer *player)
{
    for (LearnAudioUnitView *row : std::as_const(m_unitList)) {
        if (row->state() == 0)
            continue;
        // A row without a player owns nothing, even if the argument is null.
        const bool owns = row->player() && static_cast<LearnCoursewareAudioPlayer *>(row->player()) == player;
        row->setState(owns ? 2 : 1);
    }
}

void LearnYinpinView::stopAllAudioPlay()
{
    for (LearnAudioUnitView *row : std::as_const(m_unitList)) {
        if (row->state() != 0)
            row->setState(1);
    }
}

void LearnYinpinView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, Qt::white);
}

// The origin's y of 85.5 rounds up, so the panel lands at 64,86.
void LearnYinpinView::showEvent(QShowEvent *)
{
    // A place reached by dragging is not kept from one showing to the next.
    move(kShownOrigin.toPoint());
}

void LearnYinpinView::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates, because the panel moves under the pointer and widget coordinates would
    // shift with it.
    m_initialPoint = event->globalPosition();
    m_initialOrigin = pos();
    event->accept();
}

void LearnYinpinView::mouseMoveEvent(QMouseEvent *event)
{
    // Measured from the press, not from the last move, so rounding does not add up. Pressed at
    // 500,300 with the panel at 64,86, a pointer at 530,290 puts it at 94,76.
    const QPointF delta = event->globalPosition() - m_initialPoint;
    move(m_initialOrigin + delta.toPoint());
    event->accept();
}
