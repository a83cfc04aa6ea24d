#pragma once
// The reward celebration over the classroom: a sound, a big cup that after 1 s flies for 1 s into
// the rewarded tile, a burst of 80 to 119 petals flying out of the middle within the first
// second, and a shield that swallows clicks until the cup has arrived.
//
// A second reward while one runs starts no second sound, moves the cup back to its start and
// starts a second burst; any further reward until the celebration ends is coalesced into it (its
// count is already on the tile). At most kMaxPetals petals fly at once.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "general/views/LearnDragWindow.h"
#include "modules/learn/classroom/LearnCupView.h"

class AgoraRtcEffectPlayer;
class LearnAnimationClock;
class QWidget;

class LearnRewardAnimation : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPetalSize = 50;
    static constexpr double kPetalSeconds = 0.4;
    static constexpr double kFlightDelay = 1.0;
    static constexpr double kFlightSeconds = 1.0;
    // Two full bursts' worth.
    static constexpr int kMaxPetals = 240;

    // `speaker` names the speaker the sound plays on when a celebration starts (a PulseAudio sink;
    // empty, or no function: the sound server's default).
    LearnRewardAnimation(QWidget *rootView, LearnAnimationClock *clock, std::function<uint32_t(uint32_t)> uniform,
                         std::function<QString()> speaker = {}, QObject *parent = nullptr);
    ~LearnRewardAnimation() override;

    void setPetals(const QStringList &names) { m_petals = names; }
    // The first cup view, made when the classroom is composed (the last subview then).
    void createCupView();

    void showEncourageAnimationTo(const QRect &rect, QWidget *superview);
    void randomPetalsAnimation();
    // A petal's flight ended: the oldest petal goes.
    void animationDidStop();

    LearnCupView *imageView() const { return m_imageView; }
    LearnBlockTouchView *blockTouchView() const { return m_blockTouchView; }
    // The celebration's sound, on a speaker of the media engine's own; null between celebrations.
    AgoraRtcEffectPlayer *audioPlayer() const { return m_audioPlayer; }
    QList<QWidget *> animationPetals() const { return m_animationPetals; }
    // The start frame of the cup in a classroom view of `rootRect`.
    static QRect cupStartFrame(const QRect &rootRect);
    // Fires when a burst has chosen its count (tests, diagnostics).
    int lastBurstCount() const { return m_lastBurstCount; }

signals:
    void cleanedUp();

private:
    struct Shape
    {
        QRect frame;
        double a, b, c;
    };
    void flyCup(const QRect &target);
    void cleanUp();
    void startPetal(const Shape &shape);
    QPixmap petalImage(const QString &name);

    QPointer<QWidget> m_root;
    LearnAnimationClock *m_clock;
    std::function<uint32_t(uint32_t)> m_uniform;
    std::function<QString()> m_speaker;
    QStringList m_petals;
    QHash<QString, QPixmap> m_petalImages;
    QPointer<LearnCupView> m_imageView;
    QPointer<LearnBlockTouchView> m_blockTouchView;
    AgoraRtcEffectPlayer *m_audioPlayer = nullptr;
    QList<QWidget *> m_animationPetals;
    int m_lastBurstCount = 0;
    bool m_celebrating = false;
    bool m_secondBurstPlayed = false;
};
