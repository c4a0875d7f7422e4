/*
 * Draws the frame behind a text control and turns its keyboard focus into a border that thickens
 * and changes colour. One progress number from 0 to 1 drives both: setFocused sends it to its
 * target, borderColor and borderWidth read it, and paint calls those two, so a paint in mid-ease
 * shows the border of that moment. Two free helpers serve the line edits placed on top, one
 * removing their own frame and fill, the other the white space in typed text.
 */
#include "generation/views/PropertyFieldBackground.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/inputs/FieldChrome.h"
#include "design/tokens/Palette.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QString>

namespace vorn {
namespace {

QColor restingBorder() { return Palette::withOpacity(Palette::border(), 0.8); }

}  // namespace

PropertyFieldBackground::PropertyFieldBackground(QWidget* owner, Motion motion)
    : m_motion(motion), m_progress(new VornFoundation::EasedValue(owner, 0.0)) {}

void PropertyFieldBackground::setFocused(bool focused) {
  // A repeated state returns here, so an ease under way is not started again.
  if (focused == m_focused) return;
  m_focused = focused;
  const double target = focused ? 1.0 : 0.0;
  if (m_motion == Motion::immediate) {
    m_progress->jumpTo(target);
  } else {
    m_progress->animateTo(target, VornFoundation::effectsScaledMilliseconds());
  }
}

bool PropertyFieldBackground::followFocusEvent(const QEvent* event) {
  if (event->type() == QEvent::FocusIn) setFocused(true);
  // A focus gain has already been handled above and still answers false; the true answer is kept
  // for a loss.
  if (event->type() != QEvent::FocusOut) return false;
  setFocused(false);
  return true;
}

QColor PropertyFieldBackground::borderColor() const {
  return VornFoundation::FieldChrome::mixColors(restingBorder(), Palette::accent(), m_progress->number());
}

// Progress 0 gives 0.5, 0.5 gives 0.75 and 1 gives 1.0.
double PropertyFieldBackground::borderWidth() const { return 0.5 + 0.5 * m_progress->number(); }

void PropertyFieldBackground::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::background());
  painter.drawRoundedRect(rect, kCornerRadius, kCornerRadius);
  const double width = borderWidth();
  // A pen is centred on its path, so the path moves in by half the pen width to keep the whole
  // stroke inside rect. At width 1 the inset is 0.5 and the radius 7.5, which keeps the corners
  // concentric with the fill.
  const double inset = width / 2.0;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(borderColor(), width));
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
  painter.restore();
}

void preparePropertyLineEdit(QLineEdit* edit, const QFont& font) {
  edit->setFrame(false);
  edit->setFont(font);
  edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  palette.setColor(QPalette::Text, Palette::textPrimary());
  palette.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  edit->setPalette(palette);
  edit->setAutoFillBackground(false);
}

QString withoutWhiteSpace(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  for (const QChar c : text) {
    if (!c.isSpace()) kept.append(c);
  }
  return kept;
}

}  // namespace vorn
