#pragma once

#include <QWidget>

namespace vorn {

// The invitation shown on an empty board, with a second look while a drag toward the canvas can be
// dropped. It takes no pointer input.
class CanvasEmptyState : public QWidget {
 public:
  explicit CanvasEmptyState(QWidget* parent = nullptr);

  bool isDragArmed() const { return m_isDragArmed; }
  void setDragArmed(bool armed);
  QString titleText() const;
  static QString hintText();

  QSize sizeHint() const override;
  // The card's rectangle, centred in the widget.
  QRectF cardRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_isDragArmed = false;
};

}  // namespace vorn
