#pragma once
// A weak reference to a delegate: the receiver is a QObject that also implements the interface
// I; once the QObject is destroyed the reference reads as absent.

#include <QObject>
#include <QPointer>

namespace http {

template <class I>
class WeakDelegate
{
public:
    WeakDelegate() = default;
    // `delegate` must belong to a QObject; anything else is refused (reads as absent).
    explicit WeakDelegate(I *delegate) { reset(delegate); }

    void reset(I *delegate = nullptr)
    {
        m_interface = delegate;
        m_object = delegate ? dynamic_cast<QObject *>(delegate) : nullptr;
        if (!m_object)
            m_interface = nullptr;
    }
    I *get() const { return m_object ? m_interface : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    I *operator->() const { return get(); }

private:
    QPointer<QObject> m_object;
    I *m_interface = nullptr;
};

} // namespace http
