/*
 * Forwards microphone and mixing calls to the open class's gateway and keeps the name of the mixed
 * file in the session. That name decides between resuming and starting: playing a, pausing and
 * playing a again resumes it, while playing b stops a, records b and starts it.
 */
#include "modules/learn/util/LearnAudioUtil.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

LearnVendorKit *LearnAudioUtil::gateway()
{
    return LearnVideoUtil::instance()->gateway();
}

QString LearnAudioUtil::audioURL()
{
    const ClassroomSession *open = LearnVideoUtil::instance()->session();
    return open ? open->mixedAudioURL : QString();
}

void LearnAudioUtil::setAudioURL(const QString &url)
{
    if (ClassroomSession *open = LearnVideoUtil::instance()->session())
        open->mixedAudioURL = url;
}

void LearnAudioUtil::openLocalAudio()
{
    if (LearnVendorKit *kit = gateway())
        kit->openLocalAudio();
}

void LearnAudioUtil::closeLocalAudio()
{
    if (LearnVendorKit *kit = gateway())
        kit->closeLocalAudio();
}

void LearnAudioUtil::playMixAudio(const QString &file)
{
    LearnVendorKit *kit = gateway();
    if (!kit)
        return;
    // Pass a non-empty name: an empty one equals the record for nothing mixed and would take the
    // resume branch.
    if (audioURL() == file) {
        resumeMixAudio();
        return;
    }
    stopMixAudio();
    setAudioURL(file);
    const int code = kit->playMixAudio(file);
    if (code != 0) {
        logWarning(QStringLiteral("audio mixing of %1 failed: %2").arg(file).arg(code));
        setAudioURL(QString());
    }
}

void LearnAudioUtil::stopMixAudio()
{
    // Forgetting the file makes the next play start it anew. Pausing leaves the name in place,
    // which is what lets a later play resume.
    setAudioURL(QString());
    if (LearnVendorKit *kit = gateway())
        kit->stopMixAudio();
}

void LearnAudioUtil::pauseMixAudio()
{
    if (LearnVendorKit *kit = gateway())
        kit->pauseMixAudio();
}

void LearnAudioUtil::resumeMixAudio()
{
    if (LearnVendorKit *kit = gateway())
        kit->resumeMixAudio();
}
