/*
 * Adapts a scroll bar to the board: it filters its own value changes, swaps itself into a scroll
 * area and builds its own context menu. Wheel, keys, menu entries and program calls all end in
 * valueChanged(), where one handler compares the last value with the present range and decides
 * whether scrolled() goes out. The menu turns the clicked pixel into a value through valueAt()
 * before it opens.
 */
#include "modules/learn/board/LearnScrollBar.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionSlider>

LearnScrollBar::LearnScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    m_last = value();
    // Qt stores the new range before it re-bounds the value, so the old value can be tested
    // against it here. With a value of 300 and a range cut from 0..500 to 0..200, the change to
    // 200 finds m_last at 300 and stays silent. m_last is updated either way, or the next real
    // move would look like a clamp too.
    connect(this, &QScrollBar::valueChanged, this, [this](int now) {
        // A value outside the range only ever changes by the range's clamp.
        const bool clamped = m_last < minimum() || m_last > maximum();
        m_last = now;
        if (!clamped)
            emit scrolled(now);
    });
}

void LearnScrollBar::installOn(QAbstractScrollArea *area)
{
    // The area takes ownership of each bar and deletes the one it replaces, so connections made to
    // the earlier bars are lost: install before connecting.
    area->setHorizontalScrollBar(new LearnScrollBar(Qt::Horizontal));
    area->setVerticalScrollBar(new LearnScrollBar(Qt::Vertical));
    showOn(area, false, false);
}

void LearnScrollBar::showOn(QAbstractScrollArea *area, bool across, bool down)
{
    const auto policy = [](bool shown) { return shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    if (area->horizontalScrollBarPolicy() != policy(across))
        area->setHorizontalScrollBarPolicy(policy(across));
    if (area->verticalScrollBarPolicy() != policy(down))
        area->setVerticalScrollBarPolicy(policy(down));
}

void LearnScrollBar::contextMenuEvent(QContextMenuEvent *event)
{
    // Where the style wants no scroll bar menu, the base class decides what becomes of the event.
    if (!style()->styleHint(QStyle::SH_ScrollBar_ContextMenu, nullptr, this)) {
        QScrollBar::contextMenuEvent(event);
        return;
    }
    const bool across = orientation() == Qt::Horizontal;
    // Taken now, because the menu may stay open while the bar moves. If the range changes
    // meanwhile, setValue() bounds the stored value to the new one.
    const int here = valueAt(across ? event->pos().x() : event->pos().y());
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this method. It deletes itself on
    // closing, or goes with the bar, its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QScrollBar::tr("Scroll here"), this, [this, here] { setValue(here); });
    menu->addSeparator();
    const auto add = [this, menu](const QString &text, SliderAction action) {
        menu->addAction(text, this, [this, action] { triggerAction(action); });
    };
    add(across ? QScrollBar::tr("Left edge") : QScrollBar::tr("Top"), SliderToMinimum);
    add(across ? QScrollBar::tr("Right edge") : QScrollBar::tr("Bottom"), SliderToMaximum);
    menu->addSeparator();
    add(across ? QScrollBar::tr("Page left") : QScrollBar::tr("Page up"), SliderPageStepSub);
    add(across ? QScrollBar::tr("Page right") : QScrollBar::tr("Page down"), SliderPageStepAdd);
    menu->addSeparator();
    add(across ? QScrollBar::tr("Scroll left") : QScrollBar::tr("Scroll up"), SliderSingleStepSub);
    add(across ? QScrollBar::tr("Scroll right") : QScrollBar::tr("Scroll down"), SliderSingleStepAdd);
    menu->popup(event->globalPos());
    event->accept();
}

int LearnScrollBar::valueAt(int pixel) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool across = orientation() == Qt::Horizontal;
    const int length = across ? handle.width() : handle.height();
    const int first = across ? groove.x() : groove.y();
    // The furthest pixel at which the handle can start. A groove over pixels 0 to 199 with a
    // handle of 50 gives 199 - 50 + 1 = 150, so in a range of 0..300 pixel 75 stands for 150.
    // Pixels beyond either end give the range's limits.
    const int last = (across ? groove.right() : groove.bottom()) - length + 1;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - first, last - first, option.upsideDown);
}
