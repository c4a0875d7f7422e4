#pragma once

#include <QMainWindow>

namespace vorn {

// The application's main window: the frame the shell's routes (sign-in, project list, editor) live in.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace vorn
