#include "app/MainWindow.h"

namespace vorn {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("vorn-main-window"));
  setWindowTitle(QStringLiteral("Vorn Studio"));
  setMinimumSize(960, 600);
  resize(1440, 900);
}

}  // namespace vorn
