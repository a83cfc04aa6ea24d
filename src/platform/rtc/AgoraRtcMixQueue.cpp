#include "platform/rtc/AgoraRtcMixQueue.h"

#include <algorithm>

namespace {

constexpr qsizetype kBytesPerMs = 48 * 2;

// Whole samples of `us`.
qsizetype bytesOf(qint64 us)
{
    return us <= 0 ? 0 : qsizetype(us * kBytesPerMs / 1000 / 2 * 2);
}

qint64 usOf(qsizetype bytes)
{
    return qint64(bytes) * 1000 / kBytesPerMs;
}

} // namespace

void AgoraRtcMixQueue::append(const QByteArray &pcm, qint64 nowUs)
{
    // A part comes as it ends, or as what still waits before it does (a new round's first part,
    // which comes ahead).
    const qint64 lengthUs = usOf(pcm.size());
    m_soundEndUs = m_soundEndUs == kNever ? nowUs + usOf(m_pending.size()) : m_soundEndUs + lengthUs;
    const qsizetype owed = std::min(m_owedBytes, pcm.size());
    m_owedBytes -= owed;
    m_pending.append(pcm.constData() + owed, pcm.size() - owed);
    if (m_pending.size() > kMostBytes)
        m_pending.remove(0, m_pending.size() - kMostBytes);
}

void AgoraRtcMixQueue::skip(qint64 holeUs, qint64 nowUs)
{
    if (holeUs <= 0 || m_paused)
        return;
    const qsizetype bytes = std::min(bytesOf(holeUs), kMostBytes);
    const qsizetype dropped = std::min(bytes, m_pending.size());
    m_pending.remove(0, dropped);
    // Sound that came steadily while nothing carried it is all here already; after a stall of the
    // machine, the sound of the hole may still be on its way. A sound none of which came yet owes
    // nothing: the hole was before its start.
    const qsizetype onItsWay = m_soundEndUs == kNever ? 0 : std::min(bytes - dropped, bytesOf(nowUs - m_soundEndUs));
    m_owedBytes = std::min(m_owedBytes + onItsWay, kMostBytes);
}

void AgoraRtcMixQueue::mixInto(QByteArray &pcm, bool replace)
{
    if (m_pending.isEmpty() || m_paused)
        return;
    const qsizetype bytes = std::min(m_pending.size(), pcm.size()) / 2 * 2;
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    const auto *in = reinterpret_cast<const qint16 *>(m_pending.constData());
    for (qsizetype i = 0; i < bytes / 2; ++i)
        out[i] = qint16(std::clamp(int(replace ? 0 : out[i]) + int(in[i]), -32768, 32767));
    m_pending.remove(0, bytes);
}

void AgoraRtcMixQueue::clear()
{
    m_pending.clear();
    m_owedBytes = 0;
    m_soundEndUs = kNever;
    m_paused = false;
}

void AgoraRtcMixQueue::setPaused(bool paused, qint64 nowUs)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    // Nothing of it was on its way meanwhile; it plays on from now.
    m_owedBytes = 0;
    if (!paused && m_soundEndUs != kNever)
        m_soundEndUs = nowUs + usOf(m_pending.size());
}
