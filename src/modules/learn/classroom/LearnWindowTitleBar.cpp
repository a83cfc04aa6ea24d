/*
 * Paints the classroom's title strip and turns raw mouse events into two gestures: a drag that
 * moves the window and a double click that toggles full screen. A press records its place in the
 * click series and where the window was grabbed, a move past the drag distance makes it a drag,
 * and the release either ends that drag or hands the count to mouseUpWithClickCount().
 */
#include "modules/learn/classroom/LearnWindowTitleBar.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>

LearnWindowTitleBar::LearnWindowTitleBar(QWidget *parent) : QWidget(parent), m_logo(new QLabel(this))
{
    setObjectName(QStringLiteral("learnWindowTitleBar"));
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setPixmap(ViewStyle::namedImage(QStringLiteral("master_titlebar_logo"), {kLogoWidth, kLogoHeight}));
    // Presses fall through to the strip, so a drag or a double click can also begin on the logo.
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_logo->resize(kLogoWidth, kLogoHeight);
}

void LearnWindowTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_logo->move((width() - kLogoWidth) / 2, (height() - kLogoHeight) / 2);
}

void LearnWindowTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Lighter at the top edge, darker at the bottom edge.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Color::initWithRgb(kTopColor));
    gradient.setColorAt(1, Color::initWithRgb(kBottomColor));
    painter.fillRect(rect(), gradient);
}

void LearnWindowTitleBar::countPress(const QPoint &position)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    // With an interval of 400 ms and a distance of 10, a press 300 ms later and 4 + 5 = 9 pixels
    // away continues the series. Before the first press the timer is invalid, so the count starts
    // at 1.
    const bool inSeries = m_lastPress.isValid() && m_lastPress.elapsed() <= hints->mouseDoubleClickInterval()
                          && (position - m_lastPressPosition).manhattanLength() <= hints->startDragDistance();
    m_clickCount = inSeries ? m_clickCount + 1 : 1;
    m_lastPress.start();
    m_lastPressPosition = position;
}

void LearnWindowTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    countPress(event->position().toPoint());
    m_dragging = false;
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void LearnWindowTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt reports the second press of a series as a double click.
    mousePressEvent(event);
}

void LearnWindowTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || window()->isFullScreen())
        return;
    if (!m_dragging) {
        if ((event->position().toPoint() - m_lastPressPosition).manhattanLength()
            < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_dragging = true;
        // A press soon after a drag counts as 1, not as the second of a double click.
        m_clickCount = 0;
        // The window manager moves the window where it can.
        if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
            return;
    }
    // Runs when the system move is refused, and for further moves of a drag already begun.
    window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

void LearnWindowTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    mouseUpWithClickCount(m_clickCount);
}

void LearnWindowTitleBar::mouseUpWithClickCount(int clickCount)
{
    if (clickCount != 2)
        return;
    QWidget *holder = window();
    // Looked up by name, so the strip needs no window class; without the slot a double click does
    // nothing.
    if (holder == this || holder->metaObject()->indexOfSlot("toggleFullScreen()") < 0)
        return;
    QMetaObject::invokeMethod(holder, "toggleFullScreen");
}
