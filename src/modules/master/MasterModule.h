#pragma once
// The panes of the main window that this area builds: the timetable and the lesson pane.

namespace MasterModule {

// Registers both panes under the "Master" storyboard, where the main window finds them.
void registerStoryboards();

} // namespace MasterModule
