#pragma once

#include "editor/EditorPlayer.h"
#include "model/Timeline.h"

#include <QImage>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class PreviewFrameService;

// What the editor asks of the preview frame service, the frame server behind the paused picture and
// the idle cache sweep. Kept free of QObject so the real service can also be the quality picker's
// PreviewQualityService. Every completion runs on the main thread.
class EditorPreviewFrameService {
 public:
  virtual ~EditorPreviewFrameService() = default;

  // Builds the timeline's render plan and swaps it in.
  virtual void updatePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) = 0;
  // Starts making, off the main thread, the plan of a timeline the next update is expected to ask for (an opened
  // project's, read while the editor waits to load it); that update takes it. A service that cannot ignores it.
  virtual void preparePlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs) {
    (void)timeline;
    (void)transitionIDs;
  }
  // Rebuilds the plan with the asset resolver; true when the plan changed (false once torn down or when
  // the new plan equals the current one).
  virtual bool swapPlan(const Timeline& timeline, const QSet<QUuid>& transitionIDs, AssetURLResolver assetURL) = 0;
  // The still at floor(seconds × frame rate) at the resolved tier lowered by `tierReduction` steps;
  // none when torn down, when the plan has no frame rate or the render failed, and before the first asset resolver
  // (a plan whose sources name no files draws no picture of the timeline).
  virtual void pausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) = 0;
  // The same for a playhead being dragged: a still near that frame will do (a movie's picture may be the keyframe
  // of its group of pictures, decoded alone), and nothing around it is rendered ahead. A service that cannot makes
  // the exact still.
  virtual void nearbyPausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) {
    pausedFrame(tierReduction, seconds, std::move(done));
  }
  // A newer paused still is wanted than the ones being drawn: those may finish from the movie frames their decodes
  // have reached, before the times they asked for, rather than decode on to them. A service that cannot ignores it.
  virtual void hurryPausedFrames() {}
  // Files the plan's sources name changed on disk: the next swap hands the plan over anew, though it be the same, so
  // that no still drawn from the files as they were is shown again. A service that keeps no stills ignores it.
  virtual void sourceFilesChanged() {}
  // The pictures decoded for the stills asked so far are not asked for again (a scrub has ended): the service lets
  // them go. A service that holds none ignores it.
  virtual void releaseDecodedPictures() {}
  virtual bool hasWorkInFlight() const = 0;
  // The chroma-key modifier the renderer skips while a colour is picked, and the one whose matte it shows.
  virtual void setChromaKeyBypassModifierID(const std::optional<QUuid>& id) = 0;
  virtual void setChromaKeyMatteModifierID(const std::optional<QUuid>& id) = 0;
  virtual std::optional<QUuid> chromaKeyBypassModifierID() const = 0;
  virtual std::optional<QUuid> chromaKeyMatteModifierID() const = 0;
  // The first call stops the service's work; later calls do nothing.
  virtual void tearDown() = 0;
  // The frame engine behind the service, when there is one: the editor's idle sweep fills its disk
  // cache. Services without an engine (tests) have no idle sweep.
  virtual PreviewFrameService* frameEngine() { return nullptr; }

  // Installed by the editor: the automatically resolved quality tier changed.
  std::function<void()> onResolvedTierChanged;
};

}  // namespace vorn
