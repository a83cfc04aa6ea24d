#include "platform/rtc/AgoraRtcSoundPacer.h"

#include <algorithm>

bool AgoraRtcSoundPacer::admit(Source source, qint64 nowUs)
{
    if (source == Source::Microphone)
        m_heardUs = nowUs;
    else if (nowUs - m_heardUs <= kGapUs)
        return false;
    // Nothing went out for long: what is sent now starts now.
    if (m_lineUs < nowUs - kGapUs)
        m_lineUs = nowUs - kFrameUs;
    // Silence stands for the present moment; a late microphone frame for a moment already past.
    if (source == Source::Silence)
        m_lineUs = std::max(m_lineUs, nowUs - kFrameUs);
    if (m_lineUs + kFrameUs > nowUs + kAheadUs)
        return false;
    m_lineUs += kFrameUs;
    return true;
}
