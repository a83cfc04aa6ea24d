/*
 * A celebration starts in showEncourageAnimationTo, which sets up sound, cup and shield, schedules
 * flyCup on the clock and starts a burst. The end of the cup's flight runs cleanUp, which resets
 * the two state flags for the next celebration. Petals run separately: randomPetalsAnimation
 * schedules the startPetal calls, and each finished flight takes one petal off m_animationPetals.
 * cleanUp leaves petals still in the air alone.
 */
#include "modules/learn/classroom/LearnRewardAnimation.h"

#include "general/views/LearnDragWindow.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/classroom/LearnCupView.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

LearnRewardAnimation::LearnRewardAnimation(QWidget *rootView, LearnAnimationClock *clock,
                                           std::function<uint32_t(uint32_t)> uniform, std::function<QString()> speaker,
                                           QObject *parent)
    : QObject(parent)
    , m_root(rootView)
    , m_clock(clock)
    , m_uniform(std::move(uniform))
    , m_speaker(std::move(speaker))
{
}

LearnRewardAnimation::~LearnRewardAnimation() = default;

QRect LearnRewardAnimation::cupStartFrame(const QRect &rootRect)
{
    // The whole view, a tenth of its height lower.
    return QRect(rootRect.x(), rootRect.y() + int(0.1 * rootRect.height()), rootRect.width(), rootRect.height());
}

void LearnRewardAnimation::createCupView()
{
    if (!m_root || m_imageView)
        return;
    m_imageView = new LearnCupView(m_root);
    // A null rectangle has no size, so the cup covers nothing until a celebration gives it its
    // start frame.
    m_imageView->setGeometry(QRect());
    m_imageView->show();
}

void LearnRewardAnimation::showEncourageAnimationTo(const QRect &rect, QWidget *superview)
{
    if (!m_root || !superview)
        return;
    // Two flags tell three cases apart: neither set is a first reward, only m_celebrating a
    // second, and both a further one, which leaves before anything is moved or scheduled.
    if (m_celebrating) {
        if (m_secondBurstPlayed)
            return;
        m_secondBurstPlayed = true;
    }
    m_celebrating = true;
    // Sound: one at a time, on the speaker the members are heard on. Its speaker opens and closes
    // on the engine's device thread: a sound server that stops answering never holds the window.
    if (!m_audioPlayer) {
        m_audioPlayer = new AgoraRtcEffectPlayer(QStringLiteral("reward speaker"), this);
        m_audioPlayer->play(QStringLiteral(":/sounds/encouragemusic.mp3"), m_speaker ? m_speaker() : QString());
    }
    if (!m_imageView) {
        m_imageView = new LearnCupView(m_root);
        m_imageView->show();
    }
    // The shield keeps the frame of the first celebration.
    if (!m_blockTouchView) {
        m_blockTouchView = new LearnBlockTouchView(m_root);
        m_blockTouchView->setObjectName(QStringLiteral("rewardShield"));
        m_blockTouchView->setGeometry(m_root->rect());
    }
    // setParent hides a widget, so the show below has to come after it.
    if (m_blockTouchView->parentWidget() != m_root)
        m_blockTouchView->setParent(m_root);
    m_blockTouchView->show();
    // The order matters: first the shield over the classroom, then the cup over the shield.
    m_blockTouchView->raise();
    m_imageView->raise();
    m_imageView->setGeometry(cupStartFrame(m_root->rect()));

    // The rectangle is in superview's coordinates, and mapTo needs m_root to be an ancestor of
    // superview. It is converted now, so a tile that moves during the delay does not change the
    // target.
    const QRect target(superview->mapTo(m_root, rect.topLeft()), rect.size());
    m_clock->after(kFlightDelay, this, [this, target] { flyCup(target); });
    randomPetalsAnimation();
}

void LearnRewardAnimation::flyCup(const QRect &target)
{
    // The cup can be gone by now. If a second reward comes 1.5 s after the first, the first flight
    // ends at 2.0 s and removes the cup; the call due at 2.5 s finds none and only cleans up, so
    // cleanedUp is emitted again.
    if (!m_imageView) {
        cleanUp();
        return;
    }
    // No start value is set, so the flight begins at whatever geometry the cup has when it starts.
    auto *flight = new QPropertyAnimation(m_imageView, "geometry");
    flight->setDuration(int(kFlightSeconds * 1000));
    flight->setEndValue(target);
    connect(flight, &QAbstractAnimation::finished, this, &LearnRewardAnimation::cleanUp);
    m_clock->start(flight);
}

void LearnRewardAnimation::cleanUp()
{
    m_celebrating = false;
    m_secondBurstPlayed = false;
    if (m_imageView) {
        m_imageView->hide();
        // This usually runs inside the finished signal of an animation on the cup, so deletion
        // waits for the event loop. The pointer is cleared at once, so that a reward arriving
        // before then makes a new cup.
        m_imageView->deleteLater();
        m_imageView = nullptr;
    }
    if (m_audioPlayer) {
        m_audioPlayer->stop();
        m_audioPlayer->deleteLater();
        m_audioPlayer = nullptr;
    }
    // Only hidden: the next celebration uses the same shield again.
    if (m_blockTouchView)
        m_blockTouchView->hide();
    emit cleanedUp();
}

void LearnRewardAnimation::randomPetalsAnimation()
{
    // Without petal names startPetal has nothing to pick from, so no burst is scheduled and
    // m_lastBurstCount keeps its value.
    if (!m_root || m_petals.isEmpty())
        return;
    Shape shape;
    shape.frame = m_root->rect();
    shape.a = 0.8 * shape.frame.height();
    shape.b = 0.5 * shape.frame.height();
    shape.c = 0.6 * shape.frame.width();
    const int count = 80 + int(m_uniform(40));
    m_lastBurstCount = count;
    // Start times spread over the first second, never decreasing.
    double remainder = 1.0;
    for (int i = 0; i < count; ++i) {
        // The time left is shared among the petals left, and each step is 0 to 5/6 of that share.
        // With 80 petals the first share is 0.0125 s, and a draw of 3 gives a step of 0.00625 s. A
        // draw of 0 starts a petal together with the one before; the remainder never reaches 0, so
        // all delays stay below 1 s.
        const double average = remainder / double(count - i);
        const double step = (double(m_uniform(6)) / 6.0) * average;
        remainder -= step;
        m_clock->after(1.0 - remainder, this, [this, shape] { startPetal(shape); });
    }
}

QPixmap LearnRewardAnimation::petalImage(const QString &name)
{
    // Each name is looked up once and the result kept, so a burst does not load the same image for
    // every petal.
    auto it = m_petalImages.find(name);
    if (it == m_petalImages.end())
        it = m_petalImages.insert(name, ViewStyle::namedImage(name, {kPetalSize, kPetalSize}));
    return *it;
}

void LearnRewardAnimation::startPetal(const Shape &shape)
{
    // The call was scheduled up to a second ago, and the view may have gone since.
    if (!m_root)
        return;
    // Heights are measured upwards from the bottom edge, as the burst's shape is described;
    // a petal's place is its bottom-left corner there.
    const double width = shape.frame.width();
    const double height = shape.frame.height();
    const double midX = width / 2.0;
    // In a view 600 high, a is 480 and b is 300, so draws of 0 to 39 give heights from 444 to
    // about 631: some petals leave through the top edge.
    const auto heightOf = [&](uint32_t m) { return 0.3 * shape.a + (double(m) / 100.0) * shape.a + shape.b; };
    const uint32_t side = m_uniform(2);
    const double offset = width * double(m_uniform(20)) / 100.0;
    const double controlHeight = heightOf(m_uniform(40));
    const double endHeight = heightOf(m_uniform(40));
    QPointF control;
    QPointF end;
    // In a view 1000 wide, c is 600: the petal ends at x = 200 or 800, and its control point lies
    // up to 190 from the middle on the same side.
    if (side == 0) {
        control = {midX - offset, controlHeight};
        end = {midX - shape.c / 2.0, endHeight};
    } else {
        end = {midX + shape.c / 2.0, endHeight};
        control = {midX + offset, heightOf(m_uniform(40))};
    }
    const QPointF start(midX - kPetalSize / 2.0, shape.b - kPetalSize / 2.0);
    const QString name = m_petals.at(int(m_uniform(uint32_t(m_petals.size()))));
    // The burst is bounded, so that a flood of rewards cannot exhaust the window.
    if (m_animationPetals.size() >= kMaxPetals)
        return;

    auto *petal = new QLabel(m_root);
    petal->setObjectName(QStringLiteral("petal"));
    petal->setAttribute(Qt::WA_TransparentForMouseEvents);
    petal->setAttribute(Qt::WA_TranslucentBackground);
    petal->setPixmap(petalImage(name));
    petal->setScaledContents(true);
    // Turns the height upside down for Qt, whose y grows downwards from the top. In a view 600
    // high the start height 275 becomes 600 - 275 - 50 = 275, which centres the petal at 300.
    const auto toView = [height](QPointF p) { return QPoint(int(p.x()), int(height - p.y() - kPetalSize)); };
    petal->setGeometry(QRect(toView(start), QSize(kPetalSize, kPetalSize)));
    // Behind the cup, above everything else.
    if (m_imageView && m_imageView->isVisible())
        petal->stackUnder(m_imageView);
    else
        petal->lower();
    petal->show();

    // A child of the petal, so the flight cannot outlive the widget it moves.
    auto *flight = new QVariantAnimation(petal);
    flight->setDuration(int(kPetalSeconds * 1000));
    flight->setStartValue(0.0);
    flight->setEndValue(1.0);
    connect(flight, &QVariantAnimation::valueChanged, petal, [petal, start, control, end, toView](const QVariant &v) {
        const double t = v.toDouble();
        const double u = 1.0 - t;
        // A cubic Bezier curve whose two inner points are the same. Halfway, at t = 0.5, the place
        // is 1/8 start, 3/4 control and 1/8 end, so the petal is pulled strongly towards the
        // control point.
        const QPointF p = u * u * u * start + 3 * u * u * t * control + 3 * u * t * t * control + t * t * t * end;
        petal->move(toView(p));
    });
    connect(flight, &QAbstractAnimation::finished, this, &LearnRewardAnimation::animationDidStop);
    m_animationPetals.append(petal);
    m_clock->start(flight);
}

void LearnRewardAnimation::animationDidStop()
{
    if (m_animationPetals.isEmpty())
        return;
    // Taking the first one relies on all flights having the same duration, so that they end in the
    // order they were started.
    QWidget *petal = m_animationPetals.takeFirst();
    petal->hide();
    petal->deleteLater();
}
