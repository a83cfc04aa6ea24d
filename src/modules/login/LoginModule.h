#pragma once
// Wires the sign-in area into the process: the windows it builds ("Login", "Master"), what the
// application delegate asks of it and what the HTTP layer asks of it.

namespace LoginModule {

// Registers the sign-in area's windows, and hands the application delegate the login window's
// automatic sign-in and the sign-out. The main window's panes (the timetable and the lesson pane)
// come from the area that builds them; a pane nobody registered is left out of the window.
void registerStoryboards();
// Fills the HTTP layer's hooks: the signed-in teacher, the signed-out alert and sign-out, the
// logger's files, the machine's id and versions.
void installHttpSession();

} // namespace LoginModule
