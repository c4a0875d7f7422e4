#pragma once

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace vorn::VornFoundation::Property {

// Fields of an EnvironmentDecayPreview, in order. Callers fill every field.
struct EnvironmentDecayPreviewOptions {
  double preDelay = 3.5;  // drawn within 0…75
  double decay = 0.3;     // drawn within 0.05…6
  double diffusion = 30;  // drawn within 0…100
  double wetDry = 20;     // drawn within 0…100
  QString accessibilityLabel;
};

// The published xorshift64* generator: one state, uniform draws in [0, 1) from the top 53 bits.
class XorShift64Star {
 public:
  explicit XorShift64Star(std::uint64_t seed) : m_state(seed == 0 ? 0x9E3779B97F4A7C15ULL : seed) {}
  double next();

 private:
  std::uint64_t m_state;
};

// A stylised echogram of a reverb: baseline, the direct sound, and a tail of thin bars falling off exponentially
// after the pre-delay. The bars are pseudo-random but follow from the parameters alone, so equal settings always
// draw the same picture. Not interactive.
class EnvironmentDecayPreview final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit EnvironmentDecayPreview(EnvironmentDecayPreviewOptions options, QWidget* parent = nullptr);

  const EnvironmentDecayPreviewOptions& options() const { return m_options; }
  void setOptions(EnvironmentDecayPreviewOptions options);

  // The generator's seed for the clamped parameters (a parameter that is not a number counts as its lower bound).
  static std::uint64_t seed(const EnvironmentDecayPreviewOptions& options);
  // The tail's bars for a canvas of w × h; empty when the canvas is too small.
  static QPainterPath tailPath(const EnvironmentDecayPreviewOptions& options, double w, double h);
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override { return QSize(240, 54); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  EnvironmentDecayPreviewOptions m_options;
};

}  // namespace vorn::VornFoundation::Property
