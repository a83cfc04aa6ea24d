#pragma once
// A short message in the middle of a window that goes away by itself after 3 seconds. One label
// serves the whole process, so a toast replaces the one before it and gets its full 3 seconds.

#include <QString>

#include <functional>

class QWidget;
class VerticalAlignTextField;

class LearnToastUtil
{
public:
    static constexpr double kDisplaySeconds = 3.0;
    static constexpr int kPadding = 30;

    // `window`: any widget of the window to show in; null shows nothing.
    static void toastWithWindow(QWidget *window, const QString &msg);
    // The shared label (null before the first toast).
    static VerticalAlignTextField *toastLabel();

    // Schedules a toast's removal `seconds` from now. The default runs it on the main thread's
    // timer; a test sets its own to decide when the time is up (empty restores the default).
    using RemovalScheduler = std::function<void(double seconds, std::function<void()> removal)>;
    static void setRemovalScheduler(RemovalScheduler scheduler);
};
