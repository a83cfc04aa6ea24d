#pragma once
// Wires the application shell into the process: the windows it builds ("Login", "Master" and
// placeholders for panes that other areas replace) and what the HTTP layer asks of the shell.

namespace LoginModule {

// Registers the shell's windows and stand-in panes. Areas that build the real timetable, lesson
// pane and device test register theirs afterwards, replacing the stand-ins.
void registerStoryboards();
// Fills the HTTP layer's hooks: the signed-in teacher, the signed-out alert and sign-out, the
// logger's files, the machine's id and versions.
void installHttpSession();

} // namespace LoginModule
