#pragma once

#include "render/preview/CompositionResult.h"
#include "timeline/monitor/PlayerItem.h"

namespace vorn {

// The player item of a timeline built by the preview engine: the composition's pictures through a
// video composition reader per thread, its sound through the audio mix reader, at the timeline's
// duration and frame rate. A live timeline swaps a new render plan into a reader's compositor,
// limited to the transitions and clips the build prepared.
class CompositionPlayerItem : public PlayerItem {
 public:
  CompositionPlayerItem(CompositionResult result, double frameRate);

  static std::variant<std::shared_ptr<const PlayerItem>, QString> build(const Timeline& timeline,
                                                                        const AssetURLResolver& assetURL,
                                                                        const std::atomic<bool>& cancelled);

  double duration() const override;
  double frameRate() const override { return m_frameRate; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override;
  std::unique_ptr<PlayerFrameSource> makeStillSource() const override;
  std::unique_ptr<AudioMixReader> makeAudioReader(int sampleRate) const override;
  QSet<QUuid> preparedTransitionIDs() const override;

 private:
  CompositionResult m_result;
  double m_frameRate = 30;
};

}  // namespace vorn
