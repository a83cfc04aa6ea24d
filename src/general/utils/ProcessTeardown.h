#pragma once
// Process-wide objects that hold Qt objects, threads or callbacks are released here, in one fixed
// order, before the application object goes. Every program's main (the application, the test main,
// the benchmarks and the tools) holds a ProcessTeardown::Scope declared right after its
// QApplication, so that the release runs when main returns, whichever way it returns:
//
//   QApplication app(argc, argv);
//   ProcessTeardown::Scope teardown;
//
// The order, first released to last (lower stages first):
//   1. Facades   the device test's facade (it stops every device test while the engine is alive),
//                then the classroom's facades (courseware players, video, messaging);
//   2. Gateway   the classroom gateway, then the media engine (device tests, calls and pipelines
//                stopped; the sound devices it closed, waited for briefly) and the signalling kits (MQTT DISCONNECT, network thread joined);
//   3. Services  the HTTP and application services (downloads, uploads, image loader, reachability,
//                sign-out, crash reports) and the shared network manager;
//   4. Logger    flushed, and its thread stopped, after everything else: whatever the stages above
//                log on their way out is in the file. Lines logged later still reach the outputs,
//                written by the caller.
// Then the application object goes; plain values in static storage go after main.

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

class ProcessTeardown
{
public:
    enum Stage {
        DeviceTestFacade = 10,
        ClassroomFacades = 20,
        Gateway = 30,
        MediaEngine = 40,
        SoundDevices = 45,
        SignallingKits = 50,
        Services = 60,
        NetworkManager = 70,
    };

    // Runs `release` at `stage` when the process tears down. Objects of one stage are released
    // newest first. Called by a singleton when it is created.
    static void add(Stage stage, std::function<void()> release);

    // Releases every registered object in order, then flushes the logger and stops its thread.
    // Objects created while this runs are released in the same pass.
    static void releaseAll();

    class Scope
    {
    public:
        Scope() = default;
        ~Scope() { releaseAll(); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

// The holder of one process-wide object: made on first use, released at its stage of the teardown
// (made again if asked for afterwards). Kept in static storage by the object's accessor:
//
//   static ProcessSingleton<Foo> holder(ProcessTeardown::Services);
//   return holder.get([] { return new Foo; });
template <typename T> class ProcessSingleton
{
public:
    explicit ProcessSingleton(ProcessTeardown::Stage stage) : m_stage(stage) {}
    ProcessSingleton(const ProcessSingleton &) = delete;
    ProcessSingleton &operator=(const ProcessSingleton &) = delete;

    template <typename Make> T *get(Make &&make)
    {
        if (T *object = m_object.load(std::memory_order_acquire))
            return object;
        std::lock_guard lock(m_mutex);
        if (T *object = m_object.load(std::memory_order_relaxed))
            return object;
        T *made = make();
        m_object.store(made, std::memory_order_release);
        // Deleted before it is forgotten: its destructor may still reach it through the accessor.
        ProcessTeardown::add(m_stage, [this] {
            delete m_object.load(std::memory_order_acquire);
            m_object.store(nullptr, std::memory_order_release);
        });
        return made;
    }

    // The object when it exists, without making it.
    T *peek() const { return m_object.load(std::memory_order_acquire); }

private:
    const ProcessTeardown::Stage m_stage;
    std::mutex m_mutex;
    std::atomic<T *> m_object{nullptr};
};
