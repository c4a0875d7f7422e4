#include "design/foundation/ReduceMotion.h"

namespace vorn::VornFoundation {
namespace {

std::function<bool()>& reduceMotionProvider() {
  static std::function<bool()> provider;
  return provider;
}

}  // namespace

bool reducesMotion() {
  const std::function<bool()>& provider = reduceMotionProvider();
  return provider ? provider() : false;
}

void setReduceMotionProvider(std::function<bool()> provider) { reduceMotionProvider() = std::move(provider); }

}  // namespace vorn::VornFoundation
