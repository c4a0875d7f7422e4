#pragma once

#include <QList>

#include <optional>

namespace vorn {

// The processing one composition audio track gets from its clip's environment and equaliser
// modifiers: an optional room reverb, a stereo width and a chain of equaliser stages, applied in that
// order before the track's volume.
struct AudioEffectTapConfiguration {
  struct Reverb {
    double preDelay = 0;   // milliseconds
    double decay = 0;      // seconds (RT60)
    double diffusion = 0;  // percent 0-100
    double wetDry = 0;     // percent of wet signal 0-100

    friend bool operator==(const Reverb&, const Reverb&) = default;
  };

  struct EQStage {
    enum class Kind { lowShelf, peak, highShelf };

    Kind kind = Kind::peak;
    double frequency = 1000;  // Hz
    double gainDB = 0;
    double q = 1;

    friend bool operator==(const EQStage&, const EQStage&) = default;
  };

  std::optional<Reverb> reverb;
  // Percent: 100 leaves the stereo image as it is, 0 folds it to mono.
  double stereoWidth = 100;
  QList<EQStage> eqStages;

  friend bool operator==(const AudioEffectTapConfiguration&, const AudioEffectTapConfiguration&) = default;
};

}  // namespace vorn
