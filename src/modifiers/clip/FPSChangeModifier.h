#pragma once

#include "modifiers/BuiltInModifierDescriptor.h"

namespace vorn {

// Plays a video clip at a lower frame rate than its source ("Frame Rate"): each source frame is held
// longer. Also judges a rate against the timeline's rate for the editor.
class FPSChangeModifier final : public BuiltInModifierDescriptor {
 public:
  struct FPSPreset {
    double fps;
    QString name;
    // "%.3f" of the rate: keys the preset grid.
    QString id() const;
  };

  static const FPSChangeModifier& shared();
  static const QList<FPSPreset>& builtInPresets();

  // "originalFps" (60 when absent), at least 1.
  static double sourceFrameRate(const Modifier& modifier);
  // "fps" (30 when absent) raised to at least 1, at most the source rate.
  static double targetFrameRate(const Modifier& modifier);
  // The modifier after writing a rate: optionally rounded, at least 1, at most the source rate.
  static Modifier settingFrameRate(const Modifier& modifier, double rate, bool rounding);
  // "Source" first, then the built-in presets at or below the source rate that differ from it.
  static QList<FPSPreset> presets(const Modifier& modifier);
  // "30", "29.97", "23.98".
  static QString formatFrameRate(double rate);
  // What the renderer uses: the stored "fps" of the modifier when it is a finite double above 0,
  // else nothing (no effect).
  static std::optional<double> renderFrameRate(const Modifier& modifier);
  // floor(t × fps) / fps: the source time held on the stepped frame.
  static double steppedSourceTime(double seconds, double fps);

  // Conform analysis on whole-number rates (rounded half away from zero).
  static bool conformsCleanly(double a, double b);
  static QString conformRatioText(double clipRate, double timelineRate);
  static QString conformHeadline(double clipRate, double timelineRate);
  static QString conformExplanation(double clipRate, double timelineRate);
  static QList<qint64> conformAlternatives(double target, double timeline, double source);

  // "30 fps" from the stored double; nothing without one.
  std::optional<QString> summary(const Modifier& modifier) const override;

 private:
  FPSChangeModifier();
};

}  // namespace vorn
