#pragma once
// A weak reference to a receiver. Receivers are QObjects that also implement the receiver
// interface: once the object is destroyed the reference reads as empty. A receiver that is not a
// QObject cannot be watched; it is held as given and the caller must clear it before destroying it.

#include <QObject>
#include <QPointer>

template <typename I>
class LearnWeakDelegate {
public:
    LearnWeakDelegate() = default;
    LearnWeakDelegate(I *receiver) { *this = receiver; } // NOLINT: implicit on purpose

    LearnWeakDelegate &operator=(I *receiver)
    {
        receiver_ = receiver;
        object_ = dynamic_cast<QObject *>(receiver);
        watched_ = object_ != nullptr;
        return *this;
    }

    I *get() const
    {
        if (watched_ && !object_)
            return nullptr;
        return receiver_;
    }
    I *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void clear() { *this = nullptr; }

private:
    I *receiver_ = nullptr;
    QPointer<QObject> object_;
    bool watched_ = false;
};
