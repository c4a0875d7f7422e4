/*
 * Edits a modifier's "volume" and "muted" parameters and draws the clip's waveform at the
 * resulting level. The mute button, the slider and the reset button all end in write(), which sets
 * a changed copy of the modifier and calls refresh(). That method reads everything back from the
 * binding and passes it to the controls, so the modifier is the one source of what they show. The
 * waveform feed calls refresh() as well when its envelope may have changed. Mute and reset
 * announce the edit through callBegan() before their first write.
 */
#include "inspector/modifiers/audio/AudioVolumeModifierView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/audio/ClipWaveform.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/audio/AudioVolumeModifier.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::ViewEnvironment;
namespace Property = VornFoundation::Property;

namespace {

const QString kVolumeKey = QStringLiteral("volume");
const QString kMutedKey = QStringLiteral("muted");

QColor volumeAccent() { return Palette::tintBlue(); }
QColor volumeRaspberry() { return Palette::accent(); }
QColor volumeBorder() { return Palette::border(); }

QFont volumeButtonFont(VornTypography::Weight weight) {
  return VornTypography::Role{VornTypography::Family::system,      9,     weight,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}

// The opacity a button's label is drawn at: 0.76 while pressed, easing there and back over the state length.
VornFoundation::EasedValue* pressOpacity(QAbstractButton* button) {
  auto* opacity = new VornFoundation::EasedValue(button, 1.0);
  // One function serves both signals, since Qt updates isDown() before it emits either of them.
  const auto follow = [button, opacity] {
    opacity->animateTo(button->isDown() ? 0.76 : 1.0,
                       VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  };
  QObject::connect(button, &QAbstractButton::pressed, opacity, follow);
  QObject::connect(button, &QAbstractButton::released, opacity, follow);
  return opacity;
}

}  // namespace

VolumeMuteButton::VolumeMuteButton(QWidget* parent) : QAbstractButton(parent) {
  // The button can be reached with Tab, but a click does not move the keyboard focus to it.
  setFocusPolicy(Qt::TabFocus);
  setFont(volumeButtonFont(VornTypography::Weight::semibold));
  // Start from the other state so the first setMuted() fills in the texts.
  m_muted = true;
  setMuted(false);
  // paintEvent() reads this value without a null check, so it has to be set before the first
  // paint.
  m_pressOpacity = pressOpacity(this);
}

// Returns early when the state is unchanged, which makes it cheap to call from every refresh(). A
// real change replaces the text and the accessible name together, so they cannot drift apart.
void VolumeMuteButton::setMuted(bool muted) {
  if (m_muted == muted) return;
  m_muted = muted;
  setText(muted ? QStringLiteral("Muted") : QStringLiteral("Mute"));
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-modifier-volume-mute"),
                                   muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
  // sizeHint() depends on the text, and "Muted" is wider than "Mute", so the layout has to ask for
  // the size again.
  updateGeometry();
  update();
}

// The width is a 6 margin, 10 for the speaker, a 4 gap, the text and a 6 margin. paintEvent()
// relies on the same sums: the text starts at 20 and gets width() - 26, so a text 30 wide gives a
// button of 56 and exactly 30 to draw in. Change both together.
QSize VolumeMuteButton::sizeHint() const {
  return {6 + 10 + 4 + fontMetrics().horizontalAdvance(text()) + 6, fontMetrics().height() + 8};
}

void VolumeMuteButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_pressOpacity->number());
  // Inset by half the 0.5 pen width, so the outline is not cut off at the widget's edge.
  const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(
      QPen(m_muted ? Palette::withOpacity(volumeRaspberry(), 0.6) : Palette::withOpacity(volumeBorder(), 0.7), 0.5));
  painter.setBrush(m_muted ? Palette::withOpacity(volumeRaspberry(), 0.9)
                           : Palette::withOpacity(Palette::surfaceRaised(), 0.85));
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  const QColor ink = m_muted ? Palette::paper() : Palette::textSecondary();
  // The speaker: a small body and cone, crossed out while muted, waves otherwise.
  const double cy = height() / 2.0;
  QPainterPath speaker;
  speaker.moveTo(6, cy - 1.5);
  speaker.lineTo(8, cy - 1.5);
  speaker.lineTo(11, cy - 4);
  speaker.lineTo(11, cy + 4);
  speaker.lineTo(8, cy + 1.5);
  speaker.lineTo(6, cy + 1.5);
  speaker.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawPath(speaker);
  painter.setPen(QPen(ink, 1.0));
  painter.setBrush(Qt::NoBrush);
  if (m_muted) {
    painter.drawLine(QPointF(12.5, cy - 2.5), QPointF(16, cy + 2.5));
    painter.drawLine(QPointF(16, cy - 2.5), QPointF(12.5, cy + 2.5));
  } else {
    // Qt counts arc angles in sixteenths of a degree, hence the factor 16. Starting at -60 degrees
    // and spanning 120 leaves the waves open towards the speaker on their left.
    painter.drawArc(QRectF(9, cy - 3, 5, 6), -60 * 16, 120 * 16);
    painter.drawArc(QRectF(9, cy - 5, 8, 10), -60 * 16, 120 * 16);
  }
  painter.setPen(ink);
  painter.drawText(QRectF(20, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

VolumeInlineButton::VolumeInlineButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setFocusPolicy(Qt::TabFocus);
  setFont(volumeButtonFont(VornTypography::Weight::medium));
  m_pressOpacity = pressOpacity(this);
}

// The first 14 are the arrow and its gap, and match the x at which paintEvent() starts the title.
QSize VolumeInlineButton::sizeHint() const {
  return {10 + 4 + fontMetrics().horizontalAdvance(text()), fontMetrics().height() + 8};
}

void VolumeInlineButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_pressOpacity->number());
  const QColor ink = isEnabled() ? volumeAccent() : Palette::textQuaternary();
  // A counter-clockwise arrow before the title.
  const double cy = height() / 2.0;
  painter.setPen(QPen(ink, 1.2));
  // The arc runs from 100 degrees counter-clockwise through 280, ending at 20 degrees, which
  // leaves a gap at the upper right. The two short lines that follow form the arrowhead near its
  // starting end.
  painter.drawArc(QRectF(1, cy - 4, 8, 8), 100 * 16, 280 * 16);
  painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(6.2, cy - 5.8));
  painter.drawLine(QPointF(3.6, cy - 4.3), QPointF(5.6, cy - 2.2));
  painter.setPen(ink);
  painter.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

AudioVolumeModifierView::AudioVolumeModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-modifier-volume"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* muteRow = new QHBoxLayout;
  muteRow->addStretch(1);
  m_mute = new VolumeMuteButton(this);
  connect(m_mute, &QAbstractButton::clicked, this, &AudioVolumeModifierView::toggleMute);
  muteRow->addWidget(m_mute);
  column->addLayout(muteRow);

  m_strip = new AudioWaveformStrip(AudioWaveformStrip::Style::volume, this);
  column->addWidget(m_strip);
  // The feed reports later changes, such as an envelope that has just reached the cache, by
  // calling refresh(), which then fetches the envelope again.
  m_feed = new ClipWaveformFeed(this, [this] { refresh(); });

  Property::GradientTrackSliderOptions slider;
  slider.label = QStringLiteral("Volume");
  // The slider works in percent while the modifier stores a level, so the binding converts in both
  // directions. Its write function does not touch "muted", so moving the slider while muted leaves
  // the clip muted.
  slider.value = Binding<double>(
      [this] { return AudioVolumeModifier::percentFromLevel(AudioVolumeModifier::level(m_modifier.get().parameters)); },
      [this](const double& percent) {
        write(kVolumeKey, ModifierValue::makeDouble(AudioVolumeModifier::levelFromPercent(percent)));
      });
  slider.lower = 0;
  slider.upper = 100;
  slider.gradient = {{0.0, Palette::surfaceHighlight()},
                     {0.5, Palette::withOpacity(volumeAccent(), 0.55)},
                     {1.0, Palette::withOpacity(volumeAccent(), 0.95)}};
  slider.step = 1;
  slider.defaultValue = 100;
  slider.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  slider.decimals = 0;
  slider.formatValue = [](double percent) { return AudioVolumeModifier::readout(percent); };
  slider.commitsContinuously = true;
  slider.density = Property::PropertySliderDensity::modifierCompact;
  slider.leadingEndpointLabel = QStringLiteral("Silent");
  slider.trailingEndpointLabel = QStringLiteral("Unity");
  slider.accessibilityIdentifier = QStringLiteral("inspector-modifier-volume-slider");
  slider.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  m_slider = new Property::GradientTrackSlider(std::move(slider), this);
  column->addWidget(m_slider);

  auto* divider = new QWidget(this);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(volumeBorder(), 0.34));
  divider->setPalette(dividerPalette);
  column->addSpacing(4);
  column->addWidget(divider);

  auto* resetRow = new QHBoxLayout;
  resetRow->addStretch(1);
  m_reset = new VolumeInlineButton(QStringLiteral("Reset to 100%"), this);
  m_reset->setObjectName(QStringLiteral("inspector-modifier-volume-reset"));
  connect(m_reset, &QAbstractButton::clicked, this, &AudioVolumeModifierView::resetToDefaults);
  resetRow->addWidget(m_reset);
  column->addLayout(resetRow);

  // Comes after all the children exist, because refresh() uses the mute button, strip, feed,
  // slider and reset button without null checks.
  refresh();
}

// Reset is offered while muted, whatever the volume, or when the stored volume is below 0.999. A
// missing volume reads as 1. So 0.5 enables the button, while an unmuted 0.9995 counts as full
// volume and does not.
bool AudioVolumeModifierView::canReset() const {
  const ModifierParameterBag& bag = m_modifier.get().parameters;
  if (AudioVolumeModifier::isMuted(bag)) return true;
  const double stored = readDouble(bag, kVolumeKey, 1.0);
  return stored < 0.999;
}

// Without a presence effect the slider paints at full strength, so null means 1.0. During a fade
// this gives the effect's current opacity, not the one it is heading for.
double AudioVolumeModifierView::sliderOpacity() const {
  const VornFoundation::PresenceEffect* fade = VornFoundation::presenceEffect(m_slider);
  return fade ? fade->opacity() : 1.0;
}

// Passes the modifier's state to every child. It only reads the binding, so it can run after each
// write and on every feed change without causing another write.
void AudioVolumeModifierView::refresh() {
  const bool muted = AudioVolumeModifier::isMuted(m_modifier.get().parameters);
  m_mute->setMuted(muted);
  // The envelope may be empty, when there is no source or nothing cached for it yet; the strip
  // then draws its panel without bars.
  m_strip->setEnvelope(m_feed->envelope());
  m_strip->setMuted(muted);
  m_strip->setFactor(AudioVolumeModifier::level(m_modifier.get().parameters));
  // The slider stays live while muted, only faded, easing there and back: the level it sets is heard once the clip
  // is unmuted. The fade is an effect only while muted, so the unmuted slider paints directly.
  VornFoundation::easePresence(m_slider, muted ? 0.5 : 1.0, VornFoundation::PresenceTransition::fade(),
                               VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  m_slider->refresh();
  m_reset->setEnabled(canReset());
}

// Announces the edit before the write, then stores the opposite of the state read from the
// modifier, not of the state the button shows.
void AudioVolumeModifierView::toggleMute() {
  callBegan();
  write(kMutedKey, ModifierValue::makeBool(!AudioVolumeModifier::isMuted(m_modifier.get().parameters)));
}

void AudioVolumeModifierView::resetToDefaults() {
  // Checked here as well as through the button's enabled state, so a direct call with nothing to
  // reset neither announces an edit nor writes.
  if (!canReset()) return;
  callBegan();
  // These are two separate writes under one announcement. Each write() reads the modifier afresh,
  // so the second keeps the volume set by the first. In between, the modifier briefly holds full
  // volume and is still muted.
  write(kVolumeKey, ModifierValue::makeDouble(1.0));
  write(kMutedKey, ModifierValue::makeBool(false));
}

// The binding hands over whole modifiers, so one key is changed in a copy and all the other
// parameters go back as they were read.
void AudioVolumeModifierView::write(const QString& key, ModifierValue value) {
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, std::move(value));
  m_modifier.set(next);
  refresh();
}

// The function to call comes from the environment that applies to this widget. When none is set
// there, nothing happens and the edit goes on.
void AudioVolumeModifierView::callBegan() const {
  if (const auto began = ViewEnvironment::value(this, VornFoundation::Environment::valueEditingBegan)) began();
}

}  // namespace vorn::inspector
