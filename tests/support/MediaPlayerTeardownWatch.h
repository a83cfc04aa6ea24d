#pragma once
// Counts GStreamer's calls into media players that are already destroyed.
//
// Qt's GStreamer back end connects the decoder's "pad-added" and "pad-removed" signals with its
// own player object (the QMediaPlayer's child) as the handler's data. The watch hooks every
// emission of both signals in the process: a "pad-removed" on an element that still has a
// handler for one of the watched player objects after that object's destruction is a call into
// freed memory, counted whether or not it happens to crash.
//
//   testsupport::MediaPlayerTeardownWatch watch;
//   watch.watch(owner);                   // every QMediaPlayer at or under `owner`
//   ... the decoder comes up, the owner ends its player ...
//   EXPECT_EQ(watch.callsIntoDestroyedPlayers(), 0);
//
// Hooks run on GStreamer's streaming threads too; the counts are safe to read at any time.

#include <QList>
#include <QObject>

#include <memory>

class QMediaPlayer;

namespace testsupport {

class MediaPlayerTeardownWatch
{
public:
    MediaPlayerTeardownWatch();
    ~MediaPlayerTeardownWatch();
    MediaPlayerTeardownWatch(const MediaPlayerTeardownWatch &) = delete;
    MediaPlayerTeardownWatch &operator=(const MediaPlayerTeardownWatch &) = delete;

    // Watches every media player at or under `root` not watched yet; returns how many it added.
    // A player whose back end object it cannot find counts as not watched.
    int watch(QObject *root);

    // Players watched so far, and how many of them have been destroyed.
    int watched() const;
    int destroyed() const;
    // Watched players whose decoder added a pad while the player was alive: only those had a
    // decoder that could call back.
    int withDecoderUp() const;
    // Signals of a decoder delivered to a destroyed player's handler.
    int callsIntoDestroyedPlayers() const;
    // A line for failure messages: the counts above.
    QString summary() const;

    // Keeps every decoder of the live watched players running, out of its pipeline's state changes
    // and with a reference, as a decoder its pipeline could not stop; returns how many. Released,
    // each stops (its pads go: "pad-removed") and is dropped.
    int holdDecodersRunning();
    void releaseDecoders();

    struct State;

private:
    std::shared_ptr<State> m_state;
    unsigned long m_addedHook = 0;
    unsigned long m_removedHook = 0;
    QList<void *> m_held;
    QObject m_context;
};

} // namespace testsupport
