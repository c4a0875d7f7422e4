/*
 * Looks up the native id of the enclosing window when the widget is shown or reparented, and hands
 * it to onChange through a zero-delay timer.
 */
#include "canvas/board/CanvasWindowNumberReader.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace vorn {

CanvasWindowNumberReader::CanvasWindowNumberReader(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(0, 0);
}

void CanvasWindowNumberReader::report() {
  std::optional<WId> number;
  // Without a parent, window() is the reader itself, so its own id must not be reported.
  if (parentWidget()) {
    if (const QWindow* handle = window()->windowHandle()) number = handle->winId();
  }
  // The timer's context is the reader: a reader gone before delivery reports nothing.
  QTimer::singleShot(0, this, [this, number] {
    if (onChange) onChange(number);
  });
}

bool CanvasWindowNumberReader::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) report();
  return handled;
}

}  // namespace vorn
