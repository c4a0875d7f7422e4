#include "generation/textstudio/TextStudioScope.h"

#include <algorithm>
#include <limits>

namespace vorn {

std::optional<TextStudioScope> TextStudioScope::cut(const TextStudioRange& range, const QString& text) {
  // The reader's not-found marker is the largest location; the length test below catches it too, but say it.
  if (range.location == std::numeric_limits<qint64>::max()) return std::nullopt;
  if (range.length < 1 || !range.fits(text.size())) return std::nullopt;
  TextStudioScope scope;
  scope.range = range;
  scope.text = text.mid(range.location, range.length);
  const qint64 before = std::max<qint64>(range.location - kContextLength, 0);
  scope.contextBefore = text.mid(before, range.location - before);
  scope.contextAfter = text.mid(range.end(), std::min<qint64>(text.size() - range.end(), kContextLength));
  return scope;
}

}  // namespace vorn
