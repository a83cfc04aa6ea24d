#pragma once
// The classroom's entry to the gateway for the teacher's microphone and for mixing one audio file
// into the call. The open class remembers the file being mixed, so that playing it again resumes
// it. It drives the open class's gateway, as the video facade (LearnVideoUtil) does; while no
// class is open it does nothing.

#include <QString>

class LearnVendorKit;

class LearnAudioUtil
{
public:
    LearnAudioUtil() = delete;

    // The file whose mixing runs or is paused in the open class; empty when none.
    static QString audioURL();

    static void openLocalAudio();
    static void closeLocalAudio();
    // Resumes when the file is the one mixed; otherwise stops the current mixing and starts this
    // file. When the media kit refuses the file, nothing counts as mixed, so it can be played again.
    static void playMixAudio(const QString &file);
    static void stopMixAudio();
    static void pauseMixAudio();
    static void resumeMixAudio();

    // The gateway used: the video facade's (the open class's).
    static LearnVendorKit *gateway();

private:
    static void setAudioURL(const QString &url);
};
