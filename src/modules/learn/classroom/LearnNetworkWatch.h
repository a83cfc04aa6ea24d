#pragma once
// Keeps the classroom's signalling alive across network trouble: while the shared reachability
// monitor reports the internet unreachable the no-network bar covers the top of the classroom;
// when it is reachable again the bar goes and the signalling logs in again (if it is logged out
// or failed). Notifications of any other monitor are ignored.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class Reachability;
struct Notification;

class LearnNetworkWatch : public QObject
{
    Q_OBJECT
public:
    LearnNetworkWatch(QWidget *view, std::function<Reachability *()> sharedReachability,
                      std::function<void()> reconnect, QObject *parent = nullptr);
    ~LearnNetworkWatch() override;

    void reachabilityDidChange(const Notification &notification);

private:
    QPointer<QWidget> m_view;
    std::function<Reachability *()> m_shared;
    std::function<void()> m_reconnect;
};
