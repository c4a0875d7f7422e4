#pragma once

#include "model/Timeline.h"
#include "model/TrimRules.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

class QKeyEvent;

namespace vorn {

// The keys that trim a clip by a frame or a second, as other editors on this platform take the comma and period
// keys: "," and "." move the end a frame earlier or later, with Alt the start, with Shift by a second. The track
// lane takes them for its current clip; the Edit menu lists them and acts on the selected clip.
namespace TrackTrimKeys {

struct Trim {
  ClipTrimEdge edge = ClipTrimEdge::right;
  int direction = 1;  // -1 earlier, +1 later
  bool bySecond = false;
  QKeySequence keys;
  QString title;  // "Trim End One Frame Earlier"
  QString name;   // a key for the menu's item ("trimEndFrameEarlier")
};

// In the menu's order: the end by a frame, the start by a frame, the end by a second, the start by a second.
const QList<Trim>& all();
// The trim a key press asks for, whatever the keyboard's layout makes of Shift with the comma and period keys.
std::optional<Trim> forKey(const QKeyEvent& event);
// The frames the trim moves an edge at the rate: one, or one second's worth.
int frames(const Trim& trim, FrameRate rate);

}  // namespace TrackTrimKeys

}  // namespace vorn
