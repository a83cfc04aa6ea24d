/*
 * The button strip is a see-through child lying over the content, so stacking order and the
 * strip's mask decide which of them gets a click. Whatever moves, shows or hides the buttons must
 * therefore end in updateStripMask. Full-screen changes arrive by two ways, toggleFullScreen and
 * the window manager's through changeEvent, and m_changingFullScreen keeps the first from being
 * announced twice.
 */
#include "modules/learn/classroom/LearnWindow.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindowStateChangeEvent>

namespace {

constexpr int kButtonSize = 12;
constexpr int kButtonLefts[3] = {20, 40, 60};

// A round window button in the usual colours, its sign drawn while the pointer is over the strip.
class WindowButton : public QAbstractButton
{
public:
    WindowButton(LearnWindow::ButtonKind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
    {
        setFixedSize(kButtonSize, kButtonSize);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        // The kind is the index here and in the colours below, so both arrays must keep the order
        // of ButtonKind.
        static const char *const tips[] = {"Close", "Minimise", "Full Screen"};
        setToolTip(QString::fromLatin1(tips[kind]));
        // Makes Qt repaint the button when the pointer enters or leaves; the sign depends on that.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const QColor fills[] = {QColor(0xff5f57), QColor(0xfebc2e), QColor(0x28c840)};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(fills[m_kind].darker(115), 0.5));
        painter.setBrush(isDown() ? fills[m_kind].darker(120) : fills[m_kind]);
        painter.drawEllipse(QRectF(0.5, 0.5, width() - 1, height() - 1));
        // The test is for this button alone, so the other two stay plain.
        if (!underMouse())
            return;
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2));
        const QPointF c(width() / 2.0, height() / 2.0);
        const qreal r = 2.6;
        switch (m_kind) {
        case LearnWindow::CloseButton:
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            break;
        case LearnWindow::MiniaturizeButton:
            painter.drawLine(c + QPointF(-r - 0.5, 0), c + QPointF(r + 0.5, 0));
            break;
        case LearnWindow::ZoomButton:
            painter.setBrush(QColor(0, 0, 0, 150));
            painter.setPen(Qt::NoPen);
            // Two filled triangles pointing to the upper left and the lower right corner.
            painter.drawPolygon(QPolygonF({c + QPointF(-r, -r), c + QPointF(r * 0.6, -r), c + QPointF(-r, r * 0.6)}));
            painter.drawPolygon(QPolygonF({c + QPointF(r, r), c + QPointF(-r * 0.6, r), c + QPointF(r, -r * 0.6)}));
            break;
        }
    }

private:
    LearnWindow::ButtonKind m_kind;
};

} // namespace

LearnWindow::LearnWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_titlebar(new QWidget(this))
    , m_grip(new QSizeGrip(this))
{
    setObjectName(QStringLiteral("learnWindow"));
    m_titlebar->setObjectName(QStringLiteral("titlebarView"));
    m_titlebar->setAttribute(Qt::WA_TranslucentBackground);
    const ButtonKind kinds[] = {CloseButton, MiniaturizeButton, ZoomButton};
    // m_buttons has no initial values, so it must be filled before anything connects to or lays
    // out the buttons.
    for (ButtonKind kind : kinds)
        m_buttons[kind] = new WindowButton(kind, m_titlebar);
    connect(m_buttons[CloseButton], &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_buttons[MiniaturizeButton], &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(m_buttons[ZoomButton], &QAbstractButton::clicked, this, &LearnWindow::toggleFullScreen);
    m_grip->resize(16, 16);
}

QAbstractButton *LearnWindow::standardWindowButton(ButtonKind kind) const
{
    return m_buttons[kind];
}

void LearnWindow::setContentView(QWidget *content)
{
    m_content = content;
    // The content must not be null. A new child lands on top of its siblings, so the strip and
    // then the grip are raised over it again below.
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    m_titlebar->raise();
    m_grip->raise();
}

void LearnWindow::setTitlebarGeometry(int stripWidth, int stripHeight)
{
    m_titlebar->setGeometry(0, 0, stripWidth, stripHeight);
    // A strip 30 high puts the 12 high buttons at y = 9.
    for (int kind = 0; kind < 3; ++kind)
        m_buttons[kind]->move(kButtonLefts[kind], (stripHeight - kButtonSize) / 2);
    // The mask is made of the buttons' places, so it comes after the moves.
    updateStripMask();
}

void LearnWindow::setButtonsVisible(bool visible)
{
    for (QAbstractButton *button : m_buttons)
        button->setVisible(visible);
    updateStripMask();
}

void LearnWindow::updateStripMask()
{
    // The strip is see-through: only its visible buttons take the mouse, the title bar below it
    // gets the rest.
    QRegion region;
    for (QAbstractButton *button : m_buttons) {
        // isHidden rather than isVisible: before the window is on screen isVisible is false even
        // for a button that has been told to show.
        if (!button->isHidden())
            region += button->geometry();
    }
    // With no button showing there is no region to mask with, so the whole strip lets the mouse
    // through instead.
    m_titlebar->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        m_titlebar->clearMask();
    else
        m_titlebar->setMask(region);
}

void LearnWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

void LearnWindow::toggleFullScreen()
{
    // showNormal and showFullScreen can call changeEvent before they return; the flag makes it
    // leave the signals and the grip to this method.
    m_changingFullScreen = true;
    if (isFullScreen()) {
        emit willExitFullScreen();
        showNormal();
        emit didExitFullScreen();
    } else {
        // Entering is announced once, before the change; leaving is announced on both sides of it.
        emit willEnterFullScreen();
        showFullScreen();
    }
    m_grip->setVisible(!isFullScreen());
    m_changingFullScreen = false;
}

void LearnWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_changingFullScreen)
        return;
    // A change made by the window manager (a key, a menu) gets the same relayout.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Minimising and maximising arrive here too. Comparing the old state with the new one lets
    // only a real full-screen change emit signals.
    const bool was = change->oldState() & Qt::WindowFullScreen;
    const bool is = windowState() & Qt::WindowFullScreen;
    if (!was && is) {
        emit willEnterFullScreen();
    } else if (was && !is) {
        // The state has already changed by now, so both signals come one right after the other, in
        // the order listeners get from toggleFullScreen.
        emit willExitFullScreen();
        emit didExitFullScreen();
    }
    m_grip->setVisible(!is);
}
