#pragma once
// A window's delegate: told when the window becomes the active window, stops being it, and is
// about to close. Any top-level widget can have one; the delegate is held weakly.
//
//   LearnWindowDelegate::setDelegate(window, board); // board: a QObject implementing the interface
//
// One delegate per window; setting another replaces it, setting none removes it.

#include <QObject>

class QWidget;

class LearnWindowDelegate
{
public:
    virtual ~LearnWindowDelegate() = default;

    virtual void windowDidBecomeKey(QWidget * /*window*/) {}
    virtual void windowDidResignKey(QWidget * /*window*/) {}
    // The window accepted a close and is about to be hidden.
    virtual void windowWillClose(QWidget * /*window*/) {}

    static void setDelegate(QWidget *window, LearnWindowDelegate *delegate);
    static LearnWindowDelegate *delegate(const QWidget *window);
};
