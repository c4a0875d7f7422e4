#pragma once

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace vorn::test {

// What the next file dialog showed when it came up, read from inside its own event loop.
struct FileDialogVisit {
  bool seen = false;
  QString folder;
  // The dialog's name filters, as the person could pick among them.
  QStringList nameFilters;
};

// Watches for the next file dialog to come up; once it is up, notes its folder and picks `choose` (a file) or
// cancels it, as a person at the dialog would.
class NextFileDialog final : public QObject {
 public:
  NextFileDialog(FileDialogVisit& visit, std::optional<QString> choose) : m_visit(visit), m_choose(std::move(choose)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || m_handled) return false;
    m_handled = true;
    // Acted on once the dialog runs its own loop.
    QTimer::singleShot(0, this, [this, dialog = QPointer<QFileDialog>(dialog)] {
      if (!dialog) return;
      m_visit.seen = true;
      m_visit.folder = QDir::cleanPath(dialog->directory().absolutePath());
      m_visit.nameFilters = dialog->nameFilters();
      if (m_choose) {
        dialog->selectFile(*m_choose);
        static_cast<QDialog*>(dialog.data())->accept();
      } else {
        dialog->reject();
      }
    });
    return false;
  }

 private:
  FileDialogVisit& m_visit;
  std::optional<QString> m_choose;
  bool m_handled = false;
};

}  // namespace vorn::test
