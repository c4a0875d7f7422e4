/*
 * Base widget that paints the shared background over its whole area and watches one editor through
 * an event filter. A focus event of that editor moves the border first, then on a loss runs the
 * callback, and is finally passed on by the base class filter.
 */
#include "generation/views/PropertyFramedField.h"

#include "design/foundation/FoundationAccessibility.h"

#include <QPainter>

namespace vorn {

PropertyFramedField::PropertyFramedField(PropertyFieldBackground::Motion motion, QWidget* parent)
    : QWidget(parent), m_background(this, motion) {
  VornFoundation::installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PropertyFramedField::watchFocus(QWidget* editor, std::function<void()> onFocusLost) {
  m_editor = editor;
  m_onFocusLost = std::move(onFocusLost);
  editor->installEventFilter(this);
}

void PropertyFramedField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_background.paint(painter, QRectF(rect()));
}

bool PropertyFramedField::eventFilter(QObject* watched, QEvent* event) {
  // The order of the tests matters: the background must see the event before the callback is
  // considered, so the border follows the focus even when no callback is set.
  if (watched == m_editor && m_background.followFocusEvent(event) && m_onFocusLost) m_onFocusLost();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
