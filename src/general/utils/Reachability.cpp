/*
 * Tells whether the machine has a way to the internet and posts a notification when that may have
 * changed. A source supplies flags and a change callback: one wraps Qt's network information, the
 * other polls the kernel's routing tables, and the first also consults those tables when Qt does
 * not know. Reachability owns one source, turns its flags into a status each time it is asked, and
 * reports changes only between startNotifier and stopNotifier.
 */
#include "general/utils/Reachability.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/ProcessTeardown.h"

#include <QFile>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

namespace {

// A default route in the IPv4 or IPv6 routing table: the kernel knows a way out.
bool hasDefaultRoute()
{
    // A table that cannot be opened counts as having no route, and the other one is still tried.
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine(); // header
        while (!v4.atEnd()) {
            // A destination of all zeros is the default route. Flags are hexadecimal: "0003" & 0x1
            // is 1, so that route is up and counts.
            const QList<QByteArray> fields = v4.readLine().simplified().split(' ');
            // Iface Destination Gateway Flags ...; flag 0x1 is RTF_UP.
            if (fields.size() > 3 && fields[1] == "00000000" && (fields[3].toUInt(nullptr, 16) & 0x1))
                return true;
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            const QList<QByteArray> fields = v6.readLine().simplified().split(' ');
            // destination, prefix length, ..., device name last; skip the loopback device.
            if (fields.size() >= 10 && fields[0] == QByteArray(32, '0') && fields[1] == "00" && fields[9] != "lo")
                return true;
        }
    }
    return false;
}

class RouteTableSource final : public ReachabilitySource
{
public:
    unsigned flags() override { return hasDefaultRoute() ? ReachabilityFlag::reachable : 0; }

    bool start(std::function<void()> changed) override
    {
        // The state at the start is the baseline, so the first tick reports only a real
        // difference.
        m_last = flags();
        m_timer = std::make_unique<QTimer>();
        // Compared every 3 seconds: a route that goes and comes back between two ticks is not
        // reported. The timer needs an event loop on the thread that calls start.
        m_timer->setInterval(3000);
        // Capturing this is sound because the source owns the timer, and the connection ends with
        // it.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, changed] {
            const unsigned now = flags();
            if (now != m_last) {
                m_last = now;
                changed();
            }
        });
        m_timer->start();
        return true;
    }

    void stop() override { m_timer.reset(); }

private:
    std::unique_ptr<QTimer> m_timer;
    unsigned m_last = 0;
};

class NetworkInformationSource final : public ReachabilitySource
{
public:
    explicit NetworkInformationSource(QNetworkInformation *info) : m_info(info) {}

    unsigned flags() override
    {
        if (!m_info)
            return 0;
        switch (m_info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return ReachabilityFlag::reachable;
        // The backend has no answer, so the routing table decides.
        case QNetworkInformation::Reachability::Unknown:
            return hasDefaultRoute() ? ReachabilityFlag::reachable : 0;
        // Disconnected, and reach limited to the local network or site, count as no internet.
        default:
            return 0;
        }
    }

    bool start(std::function<void()> changed) override
    {
        if (!m_info)
            return false;
        // Every change of Qt's state is passed on, even one that leaves flags() as it was, such as
        // from local to site.
        m_connection = QObject::connect(m_info, &QNetworkInformation::reachabilityChanged,
                                        [changed](QNetworkInformation::Reachability) { changed(); });
        return true;
    }

    void stop() override { QObject::disconnect(m_connection); }

private:
    // Qt owns the object; the pointer turns null when it is deleted, and flags() then gives 0.
    QPointer<QNetworkInformation> m_info;
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<ReachabilitySource> ReachabilitySource::system()
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *info = QNetworkInformation::instance())
            return std::make_unique<NetworkInformationSource>(info);
    }
    return std::make_unique<RouteTableSource>();
}

Reachability::Reachability(std::unique_ptr<ReachabilitySource> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

Reachability::~Reachability()
{
    // Stops the source while it and this object are still whole.
    stopNotifier();
}

Reachability *Reachability::global()
{
    // The monitor is made without its notifier running; whoever wants notifications calls
    // startNotifier.
    static ProcessSingleton<Reachability> holder(ProcessTeardown::Services);
    return holder.get([] { return new Reachability(ReachabilitySource::system()); });
}

unsigned Reachability::flags() const
{
    return m_source ? m_source->flags() : 0;
}

// Worked through: 2 is reachable; 2 + 4 = 6 needs a connection that nothing will open, so it is
// not; 6 + 32 = 38 connects on demand and is; 38 + 16 = 54 needs the user to step in and is not.
// Both sources here give just 0 or 2.
ReachabilityStatus Reachability::statusForFlags(unsigned flags)
{
    using namespace ReachabilityFlag;
    if (!(flags & reachable))
        return ReachabilityStatus::notReachable;
    if (!(flags & connectionRequired))
        return ReachabilityStatus::reachableViaWiFi;
    if ((flags & connectionOnDemand) || (flags & connectionOnTraffic))
        return (flags & interventionRequired) ? ReachabilityStatus::notReachable : ReachabilityStatus::reachableViaWiFi;
    return ReachabilityStatus::notReachable;
}

ReachabilityStatus Reachability::status() const
{
    return statusForFlags(flags());
}

bool Reachability::isReachable() const
{
    const ReachabilityStatus s = status();
    return s == ReachabilityStatus::reachableViaWiFi || s == ReachabilityStatus::reachableViaWWAN;
}

bool Reachability::startNotifier()
{
    // A second start is refused with false and leaves the running one alone.
    if (m_notifying || !m_source)
        return false;
    // The callback is held by the source, so it checks that the monitor still exists before using
    // it.
    QPointer<Reachability> self(this);
    if (!m_source->start([self] {
            if (self)
                self->postChange();
        }))
        return false;
    // Set only after the source has started, so a failed start can be tried again.
    m_notifying = true;
    return true;
}

void Reachability::stopNotifier()
{
    if (!m_source || !m_notifying)
        return;
    m_source->stop();
    m_notifying = false;
}

// Carries no state and compares none, so observers may find the same status as before.
void Reachability::postChange()
{
    // Posted on the thread that started the notifier (the main thread).
    NotificationCenter::instance().post(NotificationName::ReachabilityChanged,
                                        QVariant::fromValue(static_cast<QObject *>(this)));
}
