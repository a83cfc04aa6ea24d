#pragma once
// The new-message banners near the bottom of the classroom, left of the video column: up to three
// at once, the newest at the bottom, each fading out over 6 s and then removed. A fourth pushes
// the oldest out at once. A click on any banner toggles the chat panel.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class LearnAnimateNotification;
class LearnAnimationClock;
class QWidget;

class LearnMessageBanners : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxBanners = 3;
    static constexpr int kRightInset = 282;
    static constexpr double kFadeSeconds = 6.0;
    static constexpr double kMoveSeconds = 1.0;

    LearnMessageBanners(QWidget *rootView, LearnAnimationClock *clock, std::function<void()> click,
                        QObject *parent = nullptr);
    ~LearnMessageBanners() override;

    void newMessageNotification();
    // Newest first.
    QList<LearnAnimateNotification *> notifications() const { return m_notifications; }
    // The frame of the banner at `index` (0 the newest) in a root view of `rootSize`.
    static QRect bannerFrame(const QSize &rootSize, int index);
    // Puts every banner at its place at once (after the root view's size changed).
    void relayout();

private:
    void fadeEnded(LearnAnimateNotification *entry);

    QPointer<QWidget> m_root;
    LearnAnimationClock *m_clock;
    std::function<void()> m_click;
    QList<LearnAnimateNotification *> m_notifications;
};
