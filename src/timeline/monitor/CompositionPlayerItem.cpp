#include "timeline/monitor/CompositionPlayerItem.h"

#include "render/preview/AudioMixReader.h"
#include "render/preview/PreviewEngine.h"

namespace vorn {

CompositionPlayerItem::CompositionPlayerItem(CompositionResult result, double frameRate)
    : m_result(std::move(result)), m_frameRate(frameRate) {}

std::variant<std::shared_ptr<const PlayerItem>, QString> CompositionPlayerItem::build(
    const Timeline& timeline, const AssetURLResolver& assetURL) {
  auto built = PreviewEngine::buildAudioComposition(timeline, assetURL);
  if (auto* error = std::get_if<CompositionError>(&built)) return error->description;
  return std::make_shared<const CompositionPlayerItem>(std::get<CompositionResult>(std::move(built)),
                                                       framesPerSecond(timeline.settings.frameRate));
}

double CompositionPlayerItem::duration() const { return m_result.timelineDuration.seconds(); }

std::unique_ptr<PlayerFrameSource> CompositionPlayerItem::makeFrameSource() const { return nullptr; }

std::unique_ptr<AudioMixReader> CompositionPlayerItem::makeAudioReader(int sampleRate) const {
  if (!m_result.composition || !m_result.audioMix) return nullptr;
  return std::make_unique<AudioMixReader>(m_result.composition, m_result.audioMix, sampleRate);
}

}  // namespace vorn
