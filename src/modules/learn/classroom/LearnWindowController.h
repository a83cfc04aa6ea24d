#pragma once
// Builds and owns the classroom window for one lesson: frameless, 1024 x 690 and no smaller,
// centred, the classroom's main controller as its content. It lays the title area out around the
// window's own full-screen changes: windowed, the title-bar strip is 44 high with the three
// buttons and the classroom's bar 40; in full screen the strip is 22 high (the buttons stay
// reachable at the top edge) and the bar 0; while leaving full screen the buttons are hidden.
//
// The creator keeps the controller while the class lasts, calls showWindow() and drops it when
// "LearningClassClosed" arrives. Signing out closes the window the normal way.

#include "models/ScheduleLesson.h"
#include "modules/learn/classroom/ClassroomServices.h"
#include "modules/learn/classroom/LearnWindow.h"
#include "modules/learn/classroom/PVLearnController.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;

class LearnWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 690;
    static constexpr int kStripHeight = 44;
    static constexpr int kFullScreenStripHeight = 22;

    LearnWindowController(const ScheduleLesson &lesson, ClassroomServices services, QObject *parent = nullptr);
    ~LearnWindowController() override;

    PVLearnController *learnController() const { return m_learnController; }
    LearnWindow *window() const { return m_window; }
    // The strip that holds the buttons, and the buttons.
    QWidget *titlebar() const;
    QAbstractButton *close_() const;
    QAbstractButton *miniaturize() const;
    QAbstractButton *zoom() const;

    void showWindow();

    void updateTitleBar();
    void willExitUpdateTitleBar();
    void exitUpdateTitleBar();

private:
    int screenWidth() const;

    QPointer<LearnWindow> m_window;
    PVLearnController *m_learnController = nullptr;
};
