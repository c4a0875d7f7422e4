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

// Registers each font found in the first folder that has it for this process; fonts found nowhere
// are skipped and registration failures ignored. Returns the names that were registered.
QStringList registerResourceFonts(const QStringList& folders);

// How many of the interface's typefaces `registered` holds, for the launch log, naming those that were not found
// (Debian packages none of Space Grotesk and Caveat: without the application's own copies the system face stands in).
QString describeRegisteredFonts(const QStringList& registered);

}  // namespace vorn
