#pragma once
// The pointer entering and leaving a control, reported to the two handlers its owner installs.
// The control's whole rectangle is its tracking area and follows its geometry; crossings are
// reported only while the application is active. The events go no further than the handlers.

#include <QEnterEvent>
#include <QGuiApplication>
#include <QWidget>

#include <functional>

using HoverHandler = std::function<void(QWidget *)>;

// What every hover control offers.
class HoverProtocol
{
public:
    virtual ~HoverProtocol() = default;
    virtual HoverHandler mouseEnterHandle() const = 0;
    virtual void setMouseEnterHandle(HoverHandler handler) = 0;
    virtual HoverHandler mouseExitedHandle() const = 0;
    virtual void setMouseExitedHandle(HoverHandler handler) = 0;
};

template <class Base> class HoverControl : public Base, public HoverProtocol
{
public:
    using Base::Base;

    HoverHandler mouseEnterHandle() const override { return m_enter; }
    void setMouseEnterHandle(HoverHandler handler) override { m_enter = std::move(handler); }
    HoverHandler mouseExitedHandle() const override { return m_exit; }
    void setMouseExitedHandle(HoverHandler handler) override { m_exit = std::move(handler); }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        event->accept();
        if (m_enter && QGuiApplication::applicationState() == Qt::ApplicationActive)
            m_enter(this);
    }
    void leaveEvent(QEvent *event) override
    {
        event->accept();
        if (m_exit && QGuiApplication::applicationState() == Qt::ApplicationActive)
            m_exit(this);
    }

private:
    HoverHandler m_enter;
    HoverHandler m_exit;
};
