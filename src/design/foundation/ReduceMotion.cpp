/*
 * Answers whether to skip motion by asking a replaceable provider first and, when none is
 * installed, the desktop flag and then the widget style. Both settings live in function-local
 * statics reached by reference, so setters and readers share one value.
 */
#include "design/foundation/ReduceMotion.h"

#include "platform/ProcessKeeps.h"

#include <QApplication>
#include <QStyle>

namespace vorn::VornFoundation {
namespace {

std::function<bool()>& reduceMotionProvider() {
  static std::function<bool()> provider;
  return provider;
}

bool& desktopSettingOff() {
  static bool off = false;
  static const processkeeps::Registration forgettable([] { off = false; });
  return off;
}

bool desktopTurnedAnimationsOff() {
  if (desktopSettingOff()) return true;
  // Without a QApplication there is no widget style to ask, so motion stays on.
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

void setDesktopAnimationsOff(bool off) { desktopSettingOff() = off; }

}  // namespace vorn::VornFoundation
