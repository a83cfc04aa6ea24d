#pragma once
// The panes of the main window that this area builds, registered over the shell's stand-ins.

namespace MasterModule {

// Call after LoginModule::registerStoryboards().
void registerStoryboards();

} // namespace MasterModule
