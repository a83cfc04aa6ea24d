#pragma once
// The wizard's steps and the contract between the wizard and its step pages.

#include <QHash>
#include <QPointer>
#include <QWidget>

enum class SegmentItemType { player, microPhone, camera, report };

inline size_t qHash(SegmentItemType type, size_t seed = 0)
{
    return ::qHash(int(type), seed);
}

// The verdict of a page: true meaning usable (the report: true to finish, false to test again).
class TestingValueDelegate
{
public:
    virtual ~TestingValueDelegate() = default;
    virtual void deviceTesting(SegmentItemType type, bool usable) = 0;
};

// What every step page offers. The page holds its delegate weakly: the delegate is a QObject.
class DeviceTestingProtocol
{
public:
    virtual ~DeviceTestingProtocol() = default;
    virtual SegmentItemType type() const = 0;
    TestingValueDelegate *delegate() const { return m_delegateObject ? m_delegate : nullptr; }
    void setDelegate(TestingValueDelegate *delegate)
    {
        m_delegate = delegate;
        m_delegateObject = dynamic_cast<QObject *>(delegate);
        if (!m_delegateObject)
            m_delegate = nullptr;
    }

protected:
    // Hands the verdict to the delegate, when there is one.
    void answer(bool usable)
    {
        if (TestingValueDelegate *d = delegate())
            d->deviceTesting(type(), usable);
    }

private:
    TestingValueDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
};
