#pragma once

#include <memory>

namespace vorn {

class MainWindow;
class UnixSignalQuitter;

// Runs the application once the QApplication exists: builds the root objects, shows the main window
// and enters the event loop. SIGTERM and SIGINT end the loop the same way a menu quit does.
class Application {
 public:
  Application();
  ~Application();

  MainWindow* mainWindow() const { return m_window.get(); }

  // Shows the window and runs the event loop; returns the process exit code.
  int run();

 private:
  std::unique_ptr<UnixSignalQuitter> m_signals;
  std::unique_ptr<MainWindow> m_window;
};

}  // namespace vorn
