#include "platform/rtc/AgoraRtcSoundPacer.h"

#include <algorithm>

bool AgoraRtcSoundPacer::admit(Source source, qint64 nowUs, qint64 *holeUs)
{
    if (holeUs)
        *holeUs = 0;
    // Where the frame's sound ends on the clock: a late microphone frame's is not known and taken as
    // now; the silence's follows the one before, a backlog of at most kGapUs.
    qint64 endUs = nowUs;
    if (source == Source::Silence) {
        m_silenceUs = m_silenceUs == kNever ? nowUs : std::clamp(m_silenceUs + kFrameUs, nowUs - kGapUs, nowUs);
        endUs = m_silenceUs;
    }
    if (source == Source::Microphone)
        m_heardUs = nowUs;
    else if (nowUs - m_heardUs <= kGapUs)
        return false;
    const qint64 lineBefore = m_lineUs;
    // Nothing went out for long: what is sent now starts now.
    if (m_lineUs < endUs - kGapUs)
        m_lineUs = endUs - kFrameUs;
    // Silence stands for its own moment; a late microphone frame for a moment already past.
    if (source == Source::Silence)
        m_lineUs = std::max(m_lineUs, endUs - kFrameUs);
    if (m_lineUs + kFrameUs > nowUs + kAheadUs) {
        m_lineUs = lineBefore;
        return false;
    }
    if (holeUs && lineBefore != kNever)
        *holeUs = m_lineUs - lineBefore;
    m_lineUs += kFrameUs;
    return true;
}
