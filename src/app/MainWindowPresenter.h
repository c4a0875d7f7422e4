#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace vorn {

// Brings the application's one main window to the user, even when it is hidden, minimised or behind
// other windows, or has it opened again when it no longer exists: for a reopen with no visible
// window, for a quit that must wait (so the dialog can be seen) and for an accepted link. Stateless
// apart from the open-main-window hook. Main thread only.
class MainWindowPresenter {
 public:
  // The main window's frame autosave name, carried as the window's `kAutosaveNameProperty`.
  static inline const QString kMainWindowIdentifier = QStringLiteral("RazoVadodoMainWindow");
  static constexpr const char* kAutosaveNameProperty = "frameAutosaveName";

  // The first of `windows` whose autosave name is exactly the main window's; none otherwise.
  static QWidget* mainWindow(const QList<QWidget*>& windows);
  // Among the application's top-level windows.
  static QWidget* mainWindow();

  // Shows and activates the main window, or calls the open-main-window hook when there is none.
  static void presentMainWindow(const QList<QWidget*>& windows);
  static void presentMainWindow();

  // Installing a hook releases the one before; an empty hook removes it.
  static void setOpenMainWindowHook(std::function<void()> hook);
};

}  // namespace vorn
