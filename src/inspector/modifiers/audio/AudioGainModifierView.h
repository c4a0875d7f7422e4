#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "model/Modifier.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
}

namespace vorn::inspector {

class AudioWaveformStrip;
class ClipWaveformFeed;

// The rules of the gain editor, kept apart from its widgets.
namespace GainEditing {

inline constexpr double kLowest = -60.0;
inline constexpr double kHighest = 36.0;
inline constexpr double kStep = 0.1;
// The amplitude factor of the highest gain; a stored gain beyond the range previews at this factor.
inline constexpr double kFactorCap = 63.09573444801933;
inline const QList<double> kQuickValues{-12.0, -6.0, 0.0, 6.0};

enum class GainState { cut, unity, boost, clipping };

// The stored gain in decibels; a missing gain or one stored in another case reads as 0.
double gain(const Modifier& modifier);
// `modifier` with its gain set to `decibels`, stored as a double; nothing else changes.
Modifier withGain(Modifier modifier, double decibels);
// The linear factor a gain previews at, capped at the highest gain's.
double previewFactor(double decibels);
// Whether the largest peak, scaled by the gain, passes full scale.
bool isClipping(double decibels, const QList<float>& maxPeaks, const QList<float>& minPeaks);
GainState state(double decibels, bool clipping);
QString stateLabel(GainState state);
QColor stateColor(GainState state);
// The readout beside "dB": "0.0" near zero, else signed with one decimal.
QString displayText(double decibels);
// A quick chip's text: "0" near zero, else a sign and the whole number of decibels.
QString quickLabel(double decibels);
// The number a typed draft holds: spaces and tabs trimmed, every "+" dropped, then the whole text read as a
// decimal number in the C locale (exponents, "inf" and "nan" included). A number too large for a double reads
// as an infinity of its sign.
std::optional<double> parseDraft(const QString& draft);
// A typed number on the editor's grid (halves away from zero) and inside the range. Rounding stays in double, so
// an infinity or a huge number reaches the range's bound instead of an undefined integer; not-a-number ends at
// the lower bound.
double snapped(double value, double lower = kLowest, double upper = kHighest, double step = kStep);

}  // namespace GainEditing

// The click-to-type gain readout: a tap while enabled opens a text field with the value; Return or the loss of
// focus commits the text once, as a whole gesture (began, one write, ended), and returns to the readout.
class GainValueField final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)

 public:
  struct Options {
    VornFoundation::Binding<double> value;
    double lower = GainEditing::kLowest;
    double upper = GainEditing::kHighest;
    double step = GainEditing::kStep;
    std::function<void()> onEditingBegan;
    std::function<void()> onEditingEnded;
  };

  explicit GainValueField(Options options, QWidget* parent = nullptr);

  void refresh();
  bool isEditing() const { return m_editing; }
  QString readoutText() const;
  QLineEdit* draftField() const { return m_draftField; }

  void beginEditing();
  void commitDraft();
  // Snaps and clamps `value` and writes it as one gesture when it differs by more than 1e-6.
  void apply(double value);

  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Options m_options;
  bool m_editing = false;
  QLabel* m_readout = nullptr;
  QLineEdit* m_draftField = nullptr;
};

// One quick-set chip: a rounded cell that writes its gain when pressed.
class GainQuickChip final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  GainQuickChip(const QString& label, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor targetFill() const;
  QColor targetStroke() const;
  void easeLook();

  bool m_selected = false;
  bool m_hovered = false;
  // Selection and hover ease the chip's colours over the editor's state length.
  VornFoundation::EasedValue* m_fill = nullptr;
  VornFoundation::EasedValue* m_stroke = nullptr;
};

// The capsule that names the gain's state (Cut, Unity, Boost, Clipping) in its colour.
class GainStateBadge final : public QWidget {
  Q_OBJECT

 public:
  explicit GainStateBadge(QWidget* parent = nullptr);
  void setState(GainEditing::GainState state);
  GainEditing::GainState state() const { return m_state; }
  QString text() const { return GainEditing::stateLabel(m_state); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GainEditing::GainState m_state = GainEditing::GainState::unity;
};

// The inspector editor of one gain modifier: typed readout and state badge, the clip's waveform at the gain,
// gradient fader from −60 to +36 dB, four quick chips and a clipping warning. It writes only the gain, as a double, by
// sending the whole modifier back through its binding; everything it shows is read again from the binding on refresh().
class AudioGainModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioGainModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();

  double gain() const;
  bool isClipping() const;
  void applyQuickGain(double decibels);

  GainValueField* valueField() const { return m_valueField; }
  GainStateBadge* badge() const { return m_badge; }
  VornFoundation::Property::GradientTrackSlider* fader() const { return m_fader; }
  const QList<GainQuickChip*>& chips() const { return m_chips; }
  QWidget* clippingWarning() const { return m_warning; }
  AudioWaveformStrip* waveform() const { return m_strip; }

 private:
  void write(double decibels);
  void callEnvironment(const VornFoundation::EnvironmentKey<std::function<void()>>& key) const;

  VornFoundation::Binding<Modifier> m_modifier;
  ClipWaveformFeed* m_feed = nullptr;
  AudioWaveformStrip* m_strip = nullptr;
  GainValueField* m_valueField = nullptr;
  GainStateBadge* m_badge = nullptr;
  VornFoundation::Property::GradientTrackSlider* m_fader = nullptr;
  QList<GainQuickChip*> m_chips;
  QWidget* m_warning = nullptr;
};

}  // namespace vorn::inspector
