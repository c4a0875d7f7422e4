#include "timeline/monitor/CompositionPlayerItem.h"

#include "render/export/VideoCompositionReader.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/AudioMixReader.h"
#include "render/preview/PreviewEngine.h"

namespace vorn {

namespace {

constexpr std::int32_t kFrameTimescale = 60000;

class CompositionFrameSource : public PlayerFrameSource {
 public:
  enum class Use { playback, still };

  CompositionFrameSource(const CompositionResult& result, Use use)
      : m_reader(result, use == Use::still),
        m_transitionIDs(QSet<QUuid>(result.compositorConfig->transitionResources.keyBegin(),
                                    result.compositorConfig->transitionResources.keyEnd())),
        m_clipIDs(result.compositorConfig->renderableClipIDs) {
    if (use == Use::still) {
      // The one picture the monitor waits for, with nothing else decoding yet: each file of a stack is decoded on a
      // thread of its own, and a picture is converted only where the frame shows it, so the tracks an opaque
      // picture above them hides cost no conversion.
      m_reader.setDecodesSourcesAtOnce(true);
      m_reader.setConvertsWhenRead(true);
    }
  }

  // On the export's fine timescale, where every frame of the project rates starts on a tick.
  std::optional<QImage> frame(double seconds) override {
    return m_reader.frame(MediaTime::fromSeconds(seconds, kFrameTimescale));
  }

  void setLiveTimeline(const Timeline& timeline) override {
    // The plan builder is pure over its copied timeline, so building here keeps the work off the
    // main thread.
    m_reader.compositor().updatePlan(RenderPlanBuilder::build(timeline, m_transitionIDs, m_clipIDs, &m_planMemo));
  }

 private:
  VideoCompositionReader m_reader;
  QSet<QUuid> m_transitionIDs;
  QSet<QUuid> m_clipIDs;
  // The tracks of the last live plan, for the next: an edit builds again only the tracks it changed.
  RenderPlanTrackMemo m_planMemo;
};

}  // namespace

CompositionPlayerItem::CompositionPlayerItem(CompositionResult result, double frameRate)
    : m_result(std::move(result)), m_frameRate(frameRate) {}

std::variant<std::shared_ptr<const PlayerItem>, QString> CompositionPlayerItem::build(
    const Timeline& timeline, const AssetURLResolver& assetURL, const std::atomic<bool>& cancelled) {
  auto built = PreviewEngine::buildComposition(timeline, assetURL, &cancelled);
  if (auto* error = std::get_if<CompositionError>(&built)) return error->description;
  return std::make_shared<const CompositionPlayerItem>(std::get<CompositionResult>(std::move(built)),
                                                       framesPerSecond(timeline.settings.frameRate));
}

// Every frame that starts before the end of what plays, in the timeline's seconds rather than the composition's
// ticks.
double CompositionPlayerItem::duration() const {
  return m_result.contentEnd > 0 ? m_result.contentEnd : m_result.timelineDuration.seconds();
}

std::unique_ptr<PlayerFrameSource> CompositionPlayerItem::makeFrameSource() const {
  if (!m_result.videoComposition || !m_result.compositorConfig) return nullptr;
  return std::make_unique<CompositionFrameSource>(m_result, CompositionFrameSource::Use::playback);
}

std::unique_ptr<PlayerFrameSource> CompositionPlayerItem::makeStillSource() const {
  if (!m_result.videoComposition || !m_result.compositorConfig) return nullptr;
  return std::make_unique<CompositionFrameSource>(m_result, CompositionFrameSource::Use::still);
}

std::unique_ptr<AudioMixReader> CompositionPlayerItem::makeAudioReader(int sampleRate) const {
  if (!m_result.composition || !m_result.audioMix) return nullptr;
  return std::make_unique<AudioMixReader>(m_result.composition, m_result.audioMix, sampleRate);
}

QSet<QUuid> CompositionPlayerItem::preparedTransitionIDs() const {
  if (!m_result.compositorConfig) return {};
  const auto& resources = m_result.compositorConfig->transitionResources;
  return QSet<QUuid>(resources.keyBegin(), resources.keyEnd());
}

}  // namespace vorn
