/*
 * Gives each message severity a symbol name, a tint and a translated spoken name, and paints the
 * symbol as a small widget. The lookups are switches without a default label, so a compiler that
 * warns about unhandled enumerators can point out a newly added kind. FeedbackSymbol keeps the
 * kind and asks for its symbol and tint at each paint.
 */
#include "design/surfaces/FeedbackKind.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QPainter>

namespace vorn::VornFoundation::Surface {

QString systemImage(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::info:
      return QStringLiteral("info.circle.fill");
    case FeedbackKind::success:
      return QStringLiteral("checkmark.circle.fill");
    case FeedbackKind::warning:
      return QStringLiteral("exclamationmark.triangle.fill");
    case FeedbackKind::error:
      return QStringLiteral("xmark.octagon.fill");
  }
  return {};
}

const QColor& tint(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::info:
      return Palette::tintBlue();
    case FeedbackKind::success:
      return Palette::success();
    case FeedbackKind::warning:
      return Palette::warning();
    case FeedbackKind::error:
      return Palette::danger();
  }
  // A value outside the enum gets the info tint; the two text lookups answer it with an empty
  // string.
  return Palette::tintBlue();
}

QString accessibilityName(FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::info:
      return QCoreApplication::translate("FeedbackKind", "Information");
    case FeedbackKind::success:
      return QCoreApplication::translate("FeedbackKind", "Success");
    case FeedbackKind::warning:
      return QCoreApplication::translate("FeedbackKind", "Warning");
    case FeedbackKind::error:
      return QCoreApplication::translate("FeedbackKind", "Error");
  }
  return {};
}

FeedbackSymbol::FeedbackSymbol(FeedbackKind kind, double pointSize, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_pointSize(pointSize) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void FeedbackSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The centre is taken in floating point: a square of 18 gives (9, 9), where QRect's own
  // whole-number centre would be (8, 8).
  VornIcon(systemImage(m_kind), m_pointSize, tint(m_kind)).paint(painter, QRectF(rect()).center());
}

}  // namespace vorn::VornFoundation::Surface
