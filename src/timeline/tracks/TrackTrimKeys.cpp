/*
 * Holds one table of eight trims that serves both listing them and matching key presses. A key
 * event is reduced to edge, direction and unit, and the table entry with the same three values is
 * returned. That entry and a frame rate then give a signed frame count.
 */
#include "timeline/tracks/TrackTrimKeys.h"

#include <QKeyEvent>

#include <cmath>

namespace vorn::TrackTrimKeys {

const QList<Trim>& all() {
  static const QList<Trim> trims = [] {
    // The nesting sets the list's order: unit outermost, then edge, then direction, so each
    // earlier trim directly precedes its later twin.
    QList<Trim> made;
    for (const bool bySecond : {false, true}) {
      for (const ClipTrimEdge edge : {ClipTrimEdge::right, ClipTrimEdge::left}) {
        for (const int direction : {-1, 1}) {
          Qt::KeyboardModifiers modifiers;
          if (edge == ClipTrimEdge::left) modifiers |= Qt::AltModifier;
          if (bySecond) modifiers |= Qt::ShiftModifier;
          const Qt::Key key = direction < 0 ? Qt::Key_Comma : Qt::Key_Period;
          const QString edgeName = edge == ClipTrimEdge::left ? QStringLiteral("Start") : QStringLiteral("End");
          const QString unit = bySecond ? QStringLiteral("Second") : QStringLiteral("Frame");
          const QString way = direction < 0 ? QStringLiteral("Earlier") : QStringLiteral("Later");
          made.append(Trim{edge, direction, bySecond, QKeySequence(QKeyCombination(modifiers, key)),
                           QStringLiteral("Trim %1 One %2 %3").arg(edgeName, unit, way),
                           QStringLiteral("trim%1%2%3").arg(edgeName, unit, way)});
        }
      }
    }
    return made;
  }();
  return trims;
}

std::optional<Trim> forKey(const QKeyEvent& event) {
  // A comma or period that carries the keypad flag still matches.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  // Control, Meta or another extra modifier makes it a different key combination, so no trim is
  // returned.
  if (held & ~(Qt::AltModifier | Qt::ShiftModifier)) return std::nullopt;
  int direction = 0;
  switch (event.key()) {
    case Qt::Key_Comma:
    case Qt::Key_Less:  // Shift+comma on most layouts
      direction = -1;
      break;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      direction = 1;
      break;
    default:
      return std::nullopt;
  }
  const ClipTrimEdge edge = held.testFlag(Qt::AltModifier) ? ClipTrimEdge::left : ClipTrimEdge::right;
  const bool bySecond = held.testFlag(Qt::ShiftModifier);
  for (const Trim& trim : all()) {
    if (trim.edge == edge && trim.direction == direction && trim.bySecond == bySecond) return trim;
  }
  return std::nullopt;
}

int frames(const Trim& trim, FrameRate rate) {
  // Fractional rates round to whole frames: at 29.97 a second counts 30, so an earlier trim
  // returns -30.
  const int count = trim.bySecond ? static_cast<int>(std::lround(framesPerSecond(rate))) : 1;
  return trim.direction * count;
}

}  // namespace vorn::TrackTrimKeys
