// A window's delegate hears an accepted close once, before the window hides, and nothing of a
// refused close; a destroyed delegate hears nothing and breaks nothing.

#include "general/views/LearnWindowDelegate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Writes down the calls in the order they arrive. It also notes whether the window was still
// visible during the close call, which is how the test proves that the call comes before the
// hiding.
class Recorder : public QObject, public LearnWindowDelegate
{
public:
    QStringList events;
    bool visibleAtClose = false;
    void windowDidBecomeKey(QWidget *) override { events.append("key"); }
    void windowDidResignKey(QWidget *) override { events.append("resign"); }
    void windowWillClose(QWidget *window) override
    {
        events.append("close");
        visibleAtClose = window->isVisible();
    }
};

// Accepts or ignores its close event on demand. With an ignored event QWidget::close() returns
// false and the window stays open.
class Guarded : public QWidget
{
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

TEST(LearnWindowDelegate, HearsAcceptedClosesOnlyWhileItLives)
{
    // Declared before the recorder, so the recorder is destroyed first at the end of the test.
    Guarded window;
    Recorder recorder;
    LearnWindowDelegate::setDelegate(&window, &recorder);
    EXPECT_EQ(LearnWindowDelegate::delegate(&window), &recorder);

    window.show();
    window.refuse = true;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(recorder.events.contains("close"));

    window.refuse = false;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(recorder.events.filter("close").size(), 1);
    EXPECT_TRUE(recorder.visibleAtClose);
    EXPECT_FALSE(window.isVisible());

    // Activation is passed on as well.
    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent directly to the window, so the result does not depend on the desktop really moving the
    // focus.
    QCoreApplication::sendEvent(&window, &activate);
    QCoreApplication::sendEvent(&window, &deactivate);
    // Skips the close at index 0; the whole record must therefore be close, key, resign.
    EXPECT_EQ(recorder.events.mid(1), (QStringList{"key", "resign"}));

    // Cleared, or gone: nothing more arrives.
    LearnWindowDelegate::setDelegate(&window, nullptr);
    window.show();
    window.close();
    EXPECT_EQ(recorder.events.filter("close").size(), 1);
    {
        // Destroyed at the end of this block while still set as the delegate; the close that
        // follows must not reach it.
        Recorder shortLived;
        LearnWindowDelegate::setDelegate(&window, &shortLived);
    }
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(LearnWindowDelegate::delegate(&window), nullptr);
}

} // namespace
