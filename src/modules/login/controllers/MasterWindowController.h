#pragma once
// The main window: fixed 1024 × 650 content, light grey, with the menu bar and the split view of
// the timetable and the lesson pane.

#include <QMainWindow>

class SplitViewController;

namespace MasterWindowUX {
inline constexpr int contentWidth = 1024;
inline constexpr int contentHeight = 650;
} // namespace MasterWindowUX

class MasterWindowController : public QMainWindow
{
    Q_OBJECT
public:
    explicit MasterWindowController(QWidget *parent = nullptr);

    SplitViewController *contentViewController() const { return m_split; }

private:
    SplitViewController *m_split;
};
