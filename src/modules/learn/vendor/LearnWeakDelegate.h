#pragma once
// A weak reference to a receiver: the receiver is a QObject that also implements the receiver
// interface I, and once the QObject is destroyed the reference reads as absent. A receiver that is
// not a QObject cannot be watched and is refused (reads as absent), so nothing can dangle.
//
//   LearnVendorKit::instance()->testDelegate = this;   // this: a QObject implementing LearnTestDelegate

#include "general/utils/logger/Log.h"

#include <QObject>
#include <QPointer>

template <typename I>
class LearnWeakDelegate {
public:
    LearnWeakDelegate() = default;
    LearnWeakDelegate(I *receiver) { *this = receiver; } // NOLINT: implicit on purpose

    LearnWeakDelegate &operator=(I *receiver)
    {
        object_ = receiver ? dynamic_cast<QObject *>(receiver) : nullptr;
        receiver_ = object_ ? receiver : nullptr;
        if (receiver && !object_)
            logWarning(QStringLiteral("a receiver that is not a QObject cannot be held weakly; ignored"));
        return *this;
    }

    I *get() const { return object_ ? receiver_ : nullptr; }
    I *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void clear() { *this = nullptr; }

private:
    I *receiver_ = nullptr;
    QPointer<QObject> object_;
};
