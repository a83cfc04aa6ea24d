#pragma once
// Watches whether the internet can be reached and posts "ReachabilityChangedNotification" (with
// the monitor as object) whenever that may have changed. Observers read isReachable() then.
//
// The five conditions come from a source: Qt's network-information backend where one loads,
// else the kernel's routing table (a default route means the internet may be reachable).

#include <QObject>

#include <functional>
#include <memory>

enum class ReachabilityStatus { notReachable = 0, reachableViaWiFi = 1, reachableViaWWAN = 2 };

namespace ReachabilityFlag {
constexpr unsigned reachable = 2;
constexpr unsigned connectionRequired = 4;
constexpr unsigned connectionOnTraffic = 8;
constexpr unsigned interventionRequired = 16;
constexpr unsigned connectionOnDemand = 32;
} // namespace ReachabilityFlag

// Where the flags come from; `changed` is called on the thread that started watching.
class ReachabilitySource
{
public:
    virtual ~ReachabilitySource() = default;
    virtual unsigned flags() = 0;
    // Starts reporting changes; false when this source cannot.
    virtual bool start(std::function<void()> changed) = 0;
    virtual void stop() = 0;

    // Qt's backend when available, else the routing table checked every few seconds.
    static std::unique_ptr<ReachabilitySource> system();
};

class Reachability : public QObject
{
    Q_OBJECT
public:
    explicit Reachability(std::unique_ptr<ReachabilitySource> source, QObject *parent = nullptr);
    ~Reachability() override;

    // The process-wide monitor of the route to the internet; none when it cannot be made.
    static Reachability *global();

    unsigned flags() const;
    ReachabilityStatus status() const;
    bool isReachable() const;

    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return m_notifying; }

    static ReachabilityStatus statusForFlags(unsigned flags);

private:
    void postChange();

    std::unique_ptr<ReachabilitySource> m_source;
    bool m_notifying = false;
};
