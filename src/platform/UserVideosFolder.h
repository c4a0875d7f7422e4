#pragma once

#include <QString>

namespace vorn {

// Where a save dialog for the user's films starts when it has no folder of its own: the Videos folder of the
// desktop's user directories (XDG_VIDEOS_DIR) when that folder exists, else the home folder, never the process's
// working folder. The new-project and export save dialogs use it.
QString userVideosFolder();

}  // namespace vorn
