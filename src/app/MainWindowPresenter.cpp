/*
 * Finds the main window by a property it carries instead of keeping a pointer, so nothing goes
 * stale when the window is destroyed. Presenting either brings that window forward or calls the
 * stored hook, not both.
 */
#include "app/MainWindowPresenter.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace vorn {
namespace {

std::function<void()>& openMainWindowHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

QWidget* MainWindowPresenter::mainWindow(const QList<QWidget*>& windows) {
  assertMainThread();
  for (QWidget* window : windows) {
    if (window && window->property(kAutosaveNameProperty).toString() == kMainWindowIdentifier) return window;
  }
  return nullptr;
}

QWidget* MainWindowPresenter::mainWindow() { return mainWindow(QApplication::topLevelWidgets()); }

void MainWindowPresenter::presentMainWindow(const QList<QWidget*>& windows) {
  assertMainThread();
  if (QWidget* window = mainWindow(windows)) {
    // Clears only the minimised bit, so a maximised or full-screen window comes back as it was.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return;
  }
  // With no hook installed, the request ends here without effect.
  if (const auto& hook = openMainWindowHook()) hook();
}

void MainWindowPresenter::presentMainWindow() { presentMainWindow(QApplication::topLevelWidgets()); }

void MainWindowPresenter::setOpenMainWindowHook(std::function<void()> hook) {
  assertMainThread();
  openMainWindowHook() = std::move(hook);
}

}  // namespace vorn
