#pragma once

#include "editor/TimelineEditingRecords.h"
#include "model/Timeline.h"

#include <QImage>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// Resolves a project asset id to its media file; none for an unknown asset or one without a file.
using AssetURLResolver = std::function<std::optional<QUrl>(const QUuid& assetID)>;

// What the editor asks of the program monitor's player. The player plays the program timeline through
// its own composition; the editor hands it every new timeline at once for its live compositor and
// asks for the heavier composition rebuild a moment later. Every completion runs on the main thread.
class EditorPlayer {
 public:
  virtual ~EditorPlayer() = default;

  // Swaps the new timeline's render plan into the live compositor without rebuilding the composition.
  virtual void applyLiveTimeline(const Timeline& timeline) = 0;
  // Pauses, remembers time and rate, and rebuilds the composition; `done` runs when it is ready.
  virtual void rebuild(const Timeline& timeline, AssetURLResolver assetURL, std::function<void()> done) = 0;
  // When the picture a prepared build draws first reaches the screen: at once, or held until a preparation of the
  // same timeline with the same files asks for it (a project read while the editor waits to load it, which shows
  // nothing of the project before the load does).
  enum class PreparedPicture { shown, held };
  // Starts building, in the background, the composition of a timeline a rebuild is expected to ask for soon (an
  // opened project's, while the editor waits before its rebuild). A later rebuild of the same timeline with the same
  // asset files takes that build instead of making its own, and so does a later preparation of them. A player that
  // cannot build ahead ignores it.
  virtual void prepareRebuild(const Timeline& timeline, AssetURLResolver assetURL, PreparedPicture picture) {
    (void)timeline;
    (void)assetURL;
    (void)picture;
  }
  // The picture at `seconds` of a project being opened, drawn from `timeline`, which holds the clips there alone
  // (read from the document before the whole of it is decoded): shown at once, or held as a prepared build holds
  // its first look. Ignored once a preparation, a build or an item of the whole timeline has come. A later
  // preparation or build of a timeline whose picture there is drawn from other clips or files takes it off the
  // screen, as does dropOpeningLook; one of the same clips and files shows it (releasing it when held) in place of
  // a first look of its own.
  virtual void showOpeningLook(const Timeline& timeline, AssetURLResolver assetURL, double seconds,
                               PreparedPicture picture) {
    (void)timeline;
    (void)assetURL;
    (void)seconds;
    (void)picture;
  }
  // The opening's picture is not of what the editor opened (its load failed): it leaves the screen, unless a build
  // of the whole timeline has replaced it already.
  virtual void dropOpeningLook() {}
  // Whether a shown opening's picture is still being drawn: if so, `then` is called on the main thread once it is on
  // screen or will not be (it failed, or it was taken away); if not, never.
  virtual bool afterOpeningLook(std::function<void()> then) {
    (void)then;
    return false;
  }
  // A still of the timeline at the current time through the live compositor; none when nothing renders.
  virtual void renderLiveFrame(const Timeline& timeline, std::function<void(std::optional<QImage>)> done) = 0;
  // A still of the current item at the given time.
  virtual void captureFrame(double seconds, std::function<void(std::optional<QImage>)> done) = 0;
  // The transitions the last compositor configuration prepared; empty before the first build completed.
  virtual QSet<QUuid> preparedTransitionIDs() const = 0;

  virtual bool isReady() const = 0;
  virtual float playbackRate() const = 0;
  virtual bool isSeekInFlight() const = 0;
  virtual std::optional<double> pendingSeekTime() const = 0;
  // Refuses when no item is ready or the rate cannot be played.
  virtual bool play(float rate) = 0;
  // Pauses the underlying player and forgets a rate waiting to be restored after a seek.
  virtual void pause() = 0;
  // Seconds; may be negative or not finite while nothing is loaded.
  virtual double currentTime() const = 0;
  virtual void seek(double seconds, PreviewSeekPrecision precision) = 0;
  // Pauses, stops time updates and drops the player item.
  virtual void tearDown() = 0;

  // Installed by the editor: about every 1/120 s while playing, and at the end of playback.
  std::function<void(double seconds)> onTimeUpdate;
  std::function<void()> onPlaybackEnd;
};

}  // namespace vorn
