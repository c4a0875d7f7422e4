#pragma once

#include "editor/EditorPlayer.h"
#include "model/Timeline.h"
#include "render/preview/AudioMixReader.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vorn {

// Renders the pictures of one player item. Each decode thread makes its own and uses it alone.
class PlayerFrameSource {
 public:
  virtual ~PlayerFrameSource() = default;
  // The picture at `seconds` of the item; none when nothing renders there.
  virtual std::optional<QImage> frame(double seconds) = 0;
  // Renders later frames with this timeline's plan (the live edit) instead of the built one.
  virtual void setLiveTimeline(const Timeline& timeline) { (void)timeline; }
};

// What a composition build gives the player: immutable once made, shared by the decode threads.
class PlayerItem {
 public:
  virtual ~PlayerItem() = default;
  virtual double duration() const = 0;
  virtual double frameRate() const = 0;
  virtual bool canPlayFastForward() const { return true; }
  // A new picture renderer for one thread; null when the item has no pictures.
  virtual std::unique_ptr<PlayerFrameSource> makeFrameSource() const = 0;
  // A renderer of the one picture a thread waits for before anything plays (the monitor's first look at a
  // timeline): it may spend threads to have that picture sooner. Null when the item has no pictures.
  virtual std::unique_ptr<PlayerFrameSource> makeStillSource() const { return makeFrameSource(); }
  // A new reader of the item's sound at `sampleRate`; null when it is silent.
  virtual std::unique_ptr<AudioMixReader> makeAudioReader(int sampleRate) const {
    (void)sampleRate;
    return nullptr;
  }
  // The transitions the item's compositor configuration prepared.
  virtual QSet<QUuid> preparedTransitionIDs() const { return {}; }
};

// Builds the player item of a timeline on the player's build thread, away from the main thread; the
// error text when the build fails. `cancelled` is set once the build is no longer wanted (a newer one
// came, or the player goes), so a long build may end early.
using PlayerItemBuilder = std::function<std::variant<std::shared_ptr<const PlayerItem>, QString>(
    const Timeline& timeline, const AssetURLResolver& assetURL, const std::atomic<bool>& cancelled)>;

}  // namespace vorn
