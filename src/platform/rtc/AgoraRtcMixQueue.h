#pragma once
// The courseware sound on its way to the members: decoded in real time, it waits here for the
// frames that carry it (the microphone's, or the silence in their place) and rides on them frame
// for frame. Where the carrier leaves a hole (nothing went out for a while), the courseware sound
// of that time is dropped with it, also when it comes only later: what the members hear of it
// keeps its own timing, however the machine delivers the carrier.
//
// Threads: none of its own; its owner calls it under one lock.

#include <QByteArray>
#include <QtGlobal>

class AgoraRtcMixQueue
{
public:
    // At most this much waits for a carrier; older sound is dropped.
    static constexpr qsizetype kMostBytes = 48000 * 2;

    // Decoded sound (mono S16LE at 48 kHz) that came at `nowUs` (a monotonic clock).
    void append(const QByteArray &pcm, qint64 nowUs);
    // At `nowUs`, a frame goes out after nothing went out for `holeUs`: the sound of that time goes,
    // also the part of it still on its way (at most what could have come since the last sound; none
    // before the sound's first part came).
    void skip(qint64 holeUs, qint64 nowUs);
    // Mixes the next of the sound into a frame that goes out (added to it, or in its place).
    void mixInto(QByteArray &pcm, bool replace);
    // The sound stops: what comes next is a new sound, whose time starts with its first part.
    void clear();
    // The sound goes on from elsewhere (its next round): its time starts again with its next part,
    // after what still waits, which goes out first.
    void restart() { m_soundEndUs = kNever; }
    // A paused sound keeps what waits, for when it plays on at `nowUs`; nothing of it goes out
    // meanwhile, and the carrier's holes then take none of it.
    void setPaused(bool paused, qint64 nowUs);
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    qsizetype m_owedBytes = 0; // sound of a hole that has not come yet
    bool m_paused = false;
    static constexpr qint64 kNever = -1;
    // Where the sound that came so far ends on the clock, had it all come in real time from when
    // its first part came. Not when its last part came: after a stall, a late part can come before
    // the carrier's frame that finds the hole, and the rest of the hole's sound is on its way still.
    qint64 m_soundEndUs = kNever;
};
