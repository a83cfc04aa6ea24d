#pragma once
// Wires the application shell into the process: the windows it builds ("Login", "Master") and what
// the HTTP layer asks of the shell.

namespace LoginModule {

// Registers the shell's windows. The main window's panes (the timetable and the lesson pane) come
// from the area that builds them; a pane nobody registered is left out of the window.
void registerStoryboards();
// Fills the HTTP layer's hooks: the signed-in teacher, the signed-out alert and sign-out, the
// logger's files, the machine's id and versions.
void installHttpSession();

} // namespace LoginModule
