#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QEvent;
class QFont;
class QLineEdit;
class QPainter;
class QWidget;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

// The framed ground behind the property editors' text controls (number, seed, line and text fields): a rounded
// rectangle (radius 8) in the recessed fill with an inner border, 1 point in the brand colour while the control
// has the keyboard focus and 0.5 point of hairline at 0.8 opacity otherwise. The seed, line and text fields ease
// the border over the standard state duration at the current effects intensity; the number field switches it at
// once. Owned by the control it is drawn in; main thread.
class PropertyFieldBackground {
 public:
  enum class Motion { eased, immediate };

  PropertyFieldBackground(QWidget* owner, Motion motion);

  static constexpr double kCornerRadius = 8.0;

  void setFocused(bool focused);
  bool isFocused() const { return m_focused; }
  // Follows a focus event of the control's text editor; true when the editor just lost the focus.
  bool followFocusEvent(const QEvent* event);

  // What the border draws now (mid-ease while the focus changes).
  QColor borderColor() const;
  double borderWidth() const;

  void paint(QPainter& painter, const QRectF& rect) const;

 private:
  Motion m_motion;
  bool m_focused = false;
  VornFoundation::EasedValue* m_progress;  // 0 unfocused, 1 focused
};

// Makes a line edit draw only its text over the background: no frame, no fill, typed text in the primary colour.
void preparePropertyLineEdit(QLineEdit* edit, const QFont& font);

// `text` without its white space (spaces, thin spaces, tabs, line breaks), as typed numbers are read.
QString withoutWhiteSpace(const QString& text);

}  // namespace vorn
