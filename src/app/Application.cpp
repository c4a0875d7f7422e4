#include "app/Application.h"

#include "app/MainWindow.h"
#include "platform/UnixSignalQuitter.h"

#include <QApplication>

#include <csignal>

namespace vorn {

Application::Application()
    : m_signals(std::make_unique<UnixSignalQuitter>(std::initializer_list<int>{SIGTERM, SIGINT})),
      m_window(std::make_unique<MainWindow>()) {}

Application::~Application() = default;

int Application::run() {
  m_window->show();
  return QApplication::exec();
}

}  // namespace vorn
