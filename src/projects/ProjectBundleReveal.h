#pragma once

#include <QUrl>

namespace vorn {

// Shows a project bundle in the desktop's file manager with the bundle selected, through the freedesktop
// FileManager1 service; where no file manager offers it, opens the folder that holds the bundle instead.
// The bundle's URL travels as one typed message argument, so no name can change what is run.
void revealProjectBundle(const QUrl& bundleURL);

}  // namespace vorn
