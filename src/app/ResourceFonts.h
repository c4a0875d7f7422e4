#pragma once

#include <QStringList>

namespace vorn {

// The interface's own typefaces, in the order they are registered.
inline const QStringList kResourceFontNames = {
    QStringLiteral("NotoSerifDisplay-Regular"), QStringLiteral("NotoSerifDisplay-Italic"),
    QStringLiteral("SpaceGrotesk-Regular"), QStringLiteral("SpaceGrotesk-Medium"), QStringLiteral("Caveat-Regular")};

// Folders searched for "<name>.ttf": the installed application's own fonts folder, then the system
// folder where the distribution's packages put them.
QStringList resourceFontFolders();

// Registers each font found in the first folder that has it for this process (a file registered before is not added
// again); fonts found nowhere are skipped and registration failures ignored. Returns the names that were registered.
QStringList registerResourceFonts(const QStringList& folders);

// How many of the interface's typefaces `registered` holds, for the launch log, naming those registered and those
// not found (scripts/install-deps makes Space Grotesk and Caveat, which Debian does not package: without the build's
// own copies the system face stands in).
QString describeRegisteredFonts(const QStringList& registered);

}  // namespace vorn
