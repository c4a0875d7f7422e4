#pragma once

#include "generation/views/PropertyFieldBackground.h"

#include <QWidget>

#include <functional>

namespace vorn {

// The shared body of the property editors' text controls (number, seed, line and text fields): the framed
// background painted behind the control, its border following the focus of the control's text editor, and a
// reaction when that editor loses the focus (the number and seed fields commit then).
class PropertyFramedField : public QWidget {
  Q_OBJECT

 public:
  bool isFocused() const { return m_background.isFocused(); }
  const PropertyFieldBackground& background() const { return m_background; }

 protected:
  PropertyFramedField(PropertyFieldBackground::Motion motion, QWidget* parent);

  // The text editor whose focus the border follows; `onFocusLost` runs each time it loses the focus.
  void watchFocus(QWidget* editor, std::function<void()> onFocusLost = {});

  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PropertyFieldBackground m_background;
  QWidget* m_editor = nullptr;
  std::function<void()> m_onFocusLost;
};

}  // namespace vorn
