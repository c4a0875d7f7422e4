#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QSettings;
class QWidget;

namespace vorn {

// Settings keys under which window frames are stored: this prefix and the autosave name.
inline const QString kStoredWindowFramePrefix = QStringLiteral("NSWindow Frame ");
// Frames the UI framework once stored for its own window scenes; purged at launch.
inline const QString kStaleSceneFramePrefix = QStringLiteral("NSWindow Frame SwiftUI.");

// Gives the main window its autosave name and keeps its frame under that name in `defaults`: the
// stored frame is restored once, when the window first gets the name (so a later call never moves
// it back), and every move or resize is stored. The window keeps the system's decorations, which
// the window manager owns here.
void configureMainWindow(QWidget* window, QSettings* defaults, const QString& autosaveName);

// `frame` made no larger than `available` and moved inside it, keeping its size where it fits.
QRect fitFrameToScreen(const QRect& frame, const QRect& available);
// Fits the window's frame to the available area of the screen it lies on (see fitFrameToScreen).
void fitWindowToItsScreen(QWidget* window);

// Removes the stale scene frames from the settings store of `domainName`; returns how many went.
// Without a domain nothing is touched; with nothing to remove nothing is written.
int purgeStoredWindowFrames(QSettings& defaults, const std::optional<QString>& domainName);

}  // namespace vorn
