#include "design/foundation/ReduceMotion.h"

#include <QApplication>
#include <QStyle>

namespace vorn::VornFoundation {
namespace {

std::function<bool()>& reduceMotionProvider() {
  static std::function<bool()> provider;
  return provider;
}

bool desktopTurnedAnimationsOff() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QStyle* style = QApplication::style();
  if (!style) return false;
  return !style->styleHint(QStyle::SH_Widget_Animate) || style->styleHint(QStyle::SH_Widget_Animation_Duration) <= 0;
}

}  // namespace

bool reducesMotion() {
  const std::function<bool()>& provider = reduceMotionProvider();
  return provider ? provider() : desktopTurnedAnimationsOff();
}

void setReduceMotionProvider(std::function<bool()> provider) { reduceMotionProvider() = std::move(provider); }

}  // namespace vorn::VornFoundation
