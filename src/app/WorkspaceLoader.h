#pragma once
// The main window's panes, the settings, the device test and the classroom come from a module
// (libpemvo_workspace.so) that is loaded the first time one of their windows is asked for: the
// sign-in window needs none of them, nor the media, PDF, MQTT and TLS libraries they link.

namespace WorkspaceLoader {

// Sets up the loading; nothing is loaded yet.
void install();

} // namespace WorkspaceLoader
