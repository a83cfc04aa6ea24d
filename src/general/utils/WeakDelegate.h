#pragma once
// A weak reference to a delegate: the receiver is a QObject that also implements the interface I,
// and once the QObject is destroyed the reference reads as absent. A receiver that is not a
// QObject cannot be watched and is refused (reads as absent), so nothing can dangle.
//
//   service->delegate = this;   // this: a QObject implementing HttpCompletionDelegate

#include "general/utils/logger/Log.h"

#include <QObject>
#include <QPointer>

template <typename I> class WeakDelegate
{
public:
    WeakDelegate() = default;
    WeakDelegate(I *receiver) { reset(receiver); } // NOLINT: implicit on purpose

    WeakDelegate &operator=(I *receiver)
    {
        reset(receiver);
        return *this;
    }

    void reset(I *receiver = nullptr)
    {
        m_object = receiver ? dynamic_cast<QObject *>(receiver) : nullptr;
        m_receiver = m_object ? receiver : nullptr;
        if (receiver && !m_object)
            logWarning(QStringLiteral("a receiver that is not a QObject cannot be held weakly; ignored"));
    }
    void clear() { reset(); }

    I *get() const { return m_object ? m_receiver : nullptr; }
    I *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    I *m_receiver = nullptr;
    QPointer<QObject> m_object;
};
