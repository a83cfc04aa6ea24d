#pragma once
// The warnings and errors our media pipelines post on their buses reach the log, and besides it
// one observer that a program may install: a program that holds each of them a fault (the test
// main counts them, as it counts GLib's) sees them as they come, on the thread that posted them.

#include <QString>

class PipelineMessageObserver
{
public:
    struct Message
    {
        QString pipeline; // the name the bus is watched under ("peer 42", "speaker …")
        bool error = false;
        QString element; // the element that posted it
        QString text;
    };
    // Called on a pipeline's streaming threads: quick, and safe to call from any thread.
    using Observer = void (*)(const Message &);

    // Replaces the observer (none: nullptr).
    static void install(Observer observer);
    // Hands `message` to the observer, if there is one.
    static void notify(const Message &message);
};
