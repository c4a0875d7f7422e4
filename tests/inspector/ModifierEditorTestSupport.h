#pragma once

#include "design/foundation/ControlConventions.h"
#include "editor/WaveformCache.h"
#include "inspector/InspectorEnvironment.h"
#include "model/Modifier.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace vorn::inspector::testing {

// A modifier behind a binding that records, in order, every write and the value-editing calls of the host.
struct CountingModifier {
  Modifier modifier;
  QStringList events;
  QList<Modifier> writes;

  explicit CountingModifier(const QString& kindID, ModifierParameterBag parameters = {}) {
    modifier.id = QUuid::createUuid();
    modifier.kindID = kindID;
    modifier.parameters = std::move(parameters);
  }

  VornFoundation::Binding<Modifier> binding() {
    return {[this] { return modifier; },
            [this](const Modifier& next) {
              events << QStringLiteral("write");
              writes << next;
              modifier = next;
            }};
  }

  // A window that hosts an editor with the two value-editing callbacks in its environment.
  std::unique_ptr<QWidget> host() {
    auto window = std::make_unique<QWidget>();
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::valueEditingBegan,
                                         std::function<void()>([this] { events << QStringLiteral("began"); }));
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::valueEditingEnded,
                                         std::function<void()>([this] { events << QStringLiteral("ended"); }));
    return window;
  }
};

// A waveform source that answers every load at once with one envelope, counting the loads.
class FixedEnvelopeSource final : public WaveformEnvelopeSource {
 public:
  explicit FixedEnvelopeSource(WaveformEnvelope envelope) : m_envelope(std::move(envelope)) {}
  void load(const QString&, int targetCount, Done done) override {
    ++loads;
    lastTargetCount = targetCount;
    done(m_envelope);
  }
  int loads = 0;
  int lastTargetCount = 0;

 private:
  WaveformEnvelope m_envelope;
};

// An envelope of `count` columns over `duration` seconds, every column peaking at `peak`.
inline WaveformEnvelope flatEnvelope(float peak, int count = 100, double duration = 10) {
  WaveformEnvelope envelope;
  envelope.maxPeaks = QList<float>(count, peak);
  envelope.minPeaks = QList<float>(count, peak / 2);
  envelope.duration = duration;
  return envelope;
}

// Puts a waveform cache fed by `source` and the audio source of a clip playing the first 5 s of one file into
// the environment of `window`.
inline std::shared_ptr<WaveformCache> installWaveform(QWidget* window, std::shared_ptr<WaveformEnvelopeSource> source) {
  auto cache = WaveformCache::create({nullptr, std::move(source), {}, nullptr});
  VornFoundation::ViewEnvironment::set(window, InspectorEnvironment::waveformCache,
                                       QPointer<WaveformCache>(cache.get()));
  VornFoundation::ViewEnvironment::set(window, InspectorEnvironment::editingClipAudioSource,
                                       std::optional<EditingClipAudioSource>(EditingClipAudioSource{
                                           QUrl::fromLocalFile(QStringLiteral("/sounds/take.wav")), 0, 5}));
  return cache;
}

inline ModifierParameterBag bagWith(const QString& key, ModifierValue value) {
  ModifierParameterBag bag;
  bag.setValue(key, std::move(value));
  return bag;
}

}  // namespace vorn::inspector::testing
