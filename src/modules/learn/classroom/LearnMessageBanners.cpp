/*
 * Keeps the banners in a list ordered newest first, where the index alone decides the place on
 * screen. A new message adds a banner at index 0, which shifts the others up, and starts a fade
 * for it; the end of that fade removes the entry and its view. Moves and fades run on the given
 * clock, so their timing follows it.
 */
#include "modules/learn/classroom/LearnMessageBanners.h"

#include "general/views/LearnAnimateNotification.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/classroom/LearnNewMessageBanner.h"

#include <QPropertyAnimation>
#include <QWidget>

LearnMessageBanners::LearnMessageBanners(QWidget *rootView, LearnAnimationClock *clock, std::function<void()> click,
                                         QObject *parent)
    : QObject(parent)
    , m_root(rootView)
    , m_clock(clock)
    , m_click(std::move(click))
{
}

LearnMessageBanners::~LearnMessageBanners()
{
    // The views are children of the root view, not of this object, so they have to be deleted here
    // along with their entries.
    for (LearnAnimateNotification *entry : std::as_const(m_notifications)) {
        delete entry->view();
        delete entry;
    }
}

QRect LearnMessageBanners::bannerFrame(const QSize &rootSize, int index)
{
    const int right = rootSize.width() - kRightInset;
    // Each index lies 38 pixels higher. In a root view of 1000 by 600 the right edge is 718, and
    // the bottom edges are 598, 560 and 522.
    const int bottom = rootSize.height() - (38 * index + 2);
    return QRect(right - LearnNewMessageBanner::kWidth, bottom - LearnNewMessageBanner::kHeight,
                 LearnNewMessageBanner::kWidth, LearnNewMessageBanner::kHeight);
}

void LearnMessageBanners::newMessageNotification()
{
    if (!m_root)
        return;
    auto *banner = new LearnNewMessageBanner(m_root);
    // Placed at index 0 from the start, so the new banner itself needs no move.
    banner->setGeometry(bannerFrame(m_root->size(), 0));
    connect(banner, &LearnNewMessageBanner::clicked, this, [this] {
        if (m_click)
            m_click();
    });
    banner->show();
    banner->raise();

    // The oldest of three goes at once, without waiting for its fade.
    if (m_notifications.size() >= kMaxBanners) {
        // Done before the new entry is added, so the list never grows beyond kMaxBanners; the
        // oldest is last.
        LearnAnimateNotification *oldest = m_notifications.takeLast();
        delete oldest->view();
        oldest->deleteLater();
    }
    auto *entry = new LearnAnimateNotification;
    entry->setView(banner);
    m_notifications.prepend(entry);

    for (int i = 0; i < m_notifications.size(); ++i) {
        LearnAnimateNotification *item = m_notifications.at(i);
        QWidget *view = item->view();
        if (!view)
            continue;
        const QRect target = bannerFrame(m_root->size(), i);
        // Only banners whose index changed need a move. No start value is set, so one still on its
        // way continues from where it is.
        if (view->geometry() != target) {
            auto *move = new QPropertyAnimation(view, "geometry");
            move->setDuration(int(kMoveSeconds * 1000));
            move->setEndValue(target);
            m_clock->start(move);
        }
        // The flag gives each banner a single fade: being shifted up by a newer one does not
        // restart its 6 s.
        if (!item->isAnimating()) {
            item->setIsAnimating(true);
            auto *fade = new QPropertyAnimation(view, "opacity");
            fade->setDuration(int(kFadeSeconds * 1000));
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            // The entry may be deleted before its fade reports, and the pointer is then null.
            QPointer<LearnAnimateNotification> held(item);
            connect(fade, &QAbstractAnimation::finished, this, [this, held] {
                if (held)
                    fadeEnded(held);
            });
            m_clock->start(fade);
        }
    }
}

void LearnMessageBanners::fadeEnded(LearnAnimateNotification *entry)
{
    // A banner pushed out earlier is no longer listed: nothing more to do for it.
    if (!m_notifications.removeOne(entry))
        return;
    if (QWidget *view = entry->view()) {
        view->hide();
        view->deleteLater();
    }
    // Deleted later, because this runs inside the finished signal of the fade that works on the
    // view.
    entry->deleteLater();
}

void LearnMessageBanners::relayout()
{
    if (!m_root)
        return;
    for (int i = 0; i < m_notifications.size(); ++i) {
        // Set directly without an animation, so the banners stay with the edge while the window is
        // being resized.
        if (QWidget *view = m_notifications.at(i)->view())
            view->setGeometry(bannerFrame(m_root->size(), i));
    }
}
