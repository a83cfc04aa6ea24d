#include "modules/learn/util/LearnAudioUtil.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/vendor/LearnVendorKit.h"

QString LearnAudioUtil::audioURL;

namespace {
LearnVendorKit *g_gateway = nullptr;
} // namespace

LearnVendorKit *LearnAudioUtil::gateway()
{
    return g_gateway ? g_gateway : LearnVendorKit::instance();
}

void LearnAudioUtil::setGateway(LearnVendorKit *gateway)
{
    g_gateway = gateway;
}

void LearnAudioUtil::openLocalAudio()
{
    gateway()->openLocalAudio();
}

void LearnAudioUtil::closeLocalAudio()
{
    gateway()->closeLocalAudio();
}

void LearnAudioUtil::playMixAudio(const QString &file)
{
    if (audioURL == file) {
        resumeMixAudio();
        return;
    }
    stopMixAudio();
    audioURL = file;
    const int code = gateway()->playMixAudio(file);
    if (code != 0) {
        logWarning(QStringLiteral("audio mixing of %1 failed: %2").arg(file).arg(code));
        audioURL.clear();
    }
}

void LearnAudioUtil::stopMixAudio()
{
    audioURL.clear();
    gateway()->stopMixAudio();
}

void LearnAudioUtil::pauseMixAudio()
{
    gateway()->pauseMixAudio();
}

void LearnAudioUtil::resumeMixAudio()
{
    gateway()->resumeMixAudio();
}
