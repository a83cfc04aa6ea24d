#pragma once
// Registers the settings' controllers under "Setting" and installs the folder chooser.

namespace SettingModule {
void registerStoryboards();
// The real chooser behind FolderTask::chooseFolder: a dialog for one folder, opened without
// waiting, starting in the home folder, new folders allowed.
void installFolderChooser();
} // namespace SettingModule
