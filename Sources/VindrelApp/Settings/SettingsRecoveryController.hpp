#pragma once

namespace vindrel {

class AlertPresenter;
class AppSettingsRepository;
class FileRevealer;

// The alert that explains an unreadable (or newer) settings file and offers the ways out: read it again, show
// it in the file manager, or copy it aside and start again from the defaults. It keeps no state.
namespace SettingsRecoveryController {

// Does nothing while the repository holds no load error. Returns when the user is done with the alert and any
// follow-up alert.
void present(AppSettingsRepository& repository, AlertPresenter& alerts, FileRevealer* files);

}  // namespace SettingsRecoveryController

}  // namespace vindrel
