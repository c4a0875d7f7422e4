/*
 * Edits the gain of one audio modifier and shows what that gain does to the clip. The GainEditing
 * functions hold the number rules, while the widgets keep only look and edit state. The typed
 * field and the fader share one decibel binding, whose setter is write(). That setter and the
 * quick chips put the whole modifier back through the view's binding, then refresh() reads the
 * stored gain again and hands it to the strip, field, badge, fader, chips and warning. A new
 * waveform envelope enters by the same refresh(). Gesture callbacks are looked up in the view
 * environment at the moment they are needed.
 */
#include "inspector/modifiers/audio/AudioGainModifierView.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/audio/ClipWaveform.h"
#include "modifiers/ModifierParameterReading.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
using VornFoundation::ViewEnvironment;
namespace Environment = VornFoundation::Environment;
namespace Property = VornFoundation::Property;

namespace {

// Reading and writing share this key, so a change here also changes which stored parameter the
// editor finds.
const QString kGainKey = QStringLiteral("gain");

// These are functions and not constants, so painting and the chips' target colours ask Palette
// again on each call.
QColor gainAccent() { return Palette::tintBlue(); }
QColor gainWarmGrey() { return Palette::textSecondary(); }
QColor gainAmber() { return Palette::warning(); }
QColor gainRed() { return Palette::danger(); }
QColor gainMidGrey() { return Palette::textTertiary(); }
QColor gainCream() { return Palette::textPrimary(); }
QColor gainRaspberry() { return Palette::accent(); }
QColor gainPanel() { return Palette::background(); }
QColor gainBorder() { return Palette::border(); }

QFont gainFont(VornTypography::Family family, double size, VornTypography::Weight weight,
               VornTypography::TextStyle style, bool monospacedDigits) {
  return VornTypography::Role{family, size, weight, style, false, monospacedDigits}.font();
}

// Stops are fractions of the fader's range from −60 to +36 dB. Unity lies at (0 + 60) / 96 =
// 0.625, which is why the grey stop stands there, with blue on the cut side and amber to red on
// the boost side. A change of kLowest or kHighest moves unity and needs a new fraction. The list
// is built once, on the first call.
const QGradientStops& faderGradient() {
  static const QGradientStops stops{{0.0, Palette::withOpacity(gainAccent(), 0.85)},
                                    {0.42, Palette::withOpacity(gainAccent(), 0.70)},
                                    {0.625, Palette::withOpacity(gainMidGrey(), 0.55)},
                                    {0.8, Palette::withOpacity(gainAmber(), 0.80)},
                                    {1.0, Palette::withOpacity(gainRed(), 0.92)}};
  return stops;
}

}  // namespace

namespace GainEditing {

double gain(const Modifier& modifier) { return readDouble(modifier.parameters, kGainKey, 0.0); }

// The modifier comes in by value, so the caller's copy stays as it was until the result is sent
// through a binding.
Modifier withGain(Modifier modifier, double decibels) {
  modifier.parameters.setValue(kGainKey, ModifierValue::makeDouble(decibels));
  return modifier;
}

// Decibels become amplitude by 10^(dB / 20): 0 dB gives 1, −6 dB about 0.501 and +6 dB about
// 1.995. Above +36 dB the cap holds.
double previewFactor(double decibels) { return std::min(std::pow(10.0, decibels / 20.0), kFactorCap); }

// The larger of both lists' maxima is scaled by the preview factor and must exceed 1.0, so a peak
// exactly at full scale does not count. With a peak of 0.5, +6.0 dB gives about 0.998 and passes,
// while +6.1 dB gives about 1.009 and clips. An empty maxPeaks means no clipping, whatever
// minPeaks holds.
bool isClipping(double decibels, const QList<float>& maxPeaks, const QList<float>& minPeaks) {
  if (maxPeaks.isEmpty()) return false;
  double peak = *std::max_element(maxPeaks.begin(), maxPeaks.end());
  if (!minPeaks.isEmpty()) peak = std::max(peak, double(*std::max_element(minPeaks.begin(), minPeaks.end())));
  // Written as a negation so that a not-a-number peak leaves here too, along with silence.
  if (!(peak > 0)) return false;
  return previewFactor(decibels) * peak > 1.0;
}

// Clipping is tested first and outranks the sign of the gain, so a loud clip can show it even at a
// cut. The dead band of 0.05 dB on either side of zero is half of kStep.
GainState state(double decibels, bool clipping) {
  if (clipping) return GainState::clipping;
  if (decibels > 0.05) return GainState::boost;
  if (decibels < -0.05) return GainState::cut;
  return GainState::unity;
}

QString stateLabel(GainState state) {
  switch (state) {
    case GainState::cut:
      return QStringLiteral("Cut");
    case GainState::unity:
      return QStringLiteral("Unity");
    case GainState::boost:
      return QStringLiteral("Boost");
    case GainState::clipping:
      return QStringLiteral("Clipping");
  }
  // The switch has no default; this is reached only by a value outside the four enumerators.
  return {};
}

QColor stateColor(GainState state) {
  switch (state) {
    case GainState::cut:
      return gainAccent();
    case GainState::unity:
      return gainWarmGrey();
    case GainState::boost:
      return gainAmber();
    case GainState::clipping:
      return gainRed();
  }
  return gainWarmGrey();
}

QString displayText(double decibels) {
  // Without this branch a gain of −0.04 would be printed with a sign, as "-0.0".
  if (std::abs(decibels) < 0.05) return QStringLiteral("0.0");
  return formattedDouble(QStringLiteral("%+.1f"), decibels);
}

QString quickLabel(double decibels) {
  if (std::abs(decibels) < 0.05) return QStringLiteral("0");
  // The sign is put on by hand because the negative one is U+2212, not the ASCII hyphen; the
  // number after it is the rounded magnitude, so −12 gives "−12".
  const QString sign = decibels > 0 ? QStringLiteral("+") : QStringLiteral("−");
  return sign + QString::number(std::round(std::abs(decibels)), 'f', 0);
}

std::optional<double> parseDraft(const QString& draft) {
  qsizetype first = 0;
  qsizetype last = draft.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (first < last && blank(draft.at(first))) ++first;
  while (last > first && blank(draft.at(last - 1))) --last;
  QString text = draft.mid(first, last - first);
  // std::from_chars accepts no leading plus, so "+3.5" has to become "3.5". Dropping the plus
  // inside an exponent is harmless, as "1e+3" and "1e3" are equal. A draft of only "+" ends up
  // empty and yields no number.
  text.remove(u'+');
  if (text.isEmpty()) return std::nullopt;
  // Anything outside ASCII (the minus sign U+2212 included) is not part of a C-locale number.
  for (QChar c : text)
    if (c.unicode() > 0x7f) return std::nullopt;
  // Only ASCII is left at this point, so each character becomes exactly one byte.
  const QByteArray bytes = text.toLatin1();
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  double value = 0.0;
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // The whole text must be consumed: "3 dB" stops at the space and "3,5" at the comma, and both
  // are refused. The test can precede the range check because from_chars moves past the full
  // number even when it is out of range.
  if (stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: read it as the infinity or the zero of its sign.
    const bool negative = bytes.startsWith('-');
    // indexOf gives −1 for an absent letter, so the maximum picks whichever of "e" and "E" occurs.
    // "-1e999" has no minus after the "e" and becomes minus infinity; "1e-999" has one and becomes
    // 0.
    const qsizetype exponent = std::max(bytes.indexOf('e'), bytes.indexOf('E'));
    const bool tiny = exponent >= 0 && exponent + 1 < bytes.size() && bytes.at(exponent + 1) == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

// The value is rounded in units of step and then bounded: 3.27 / 0.1 rounds to 33 and gives 3.3,
// 50 ends at 36 and −61 at −60. The order and form of the comparisons matter, since a not-a-number
// grid fails the first one and so keeps the lower bound.
double snapped(double value, double lower, double upper, double step) {
  const double grid = step * std::round(value / step);
  double clamped = lower;
  if (grid >= lower) clamped = grid;
  if (!(clamped < upper)) clamped = upper;
  return clamped;
}

}  // namespace GainEditing

// ---------------------------------------------------------------------------------------------------------------

GainValueField::GainValueField(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-audio-gain-value"), QStringLiteral("Gain"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  const QFont valueFont = gainFont(VornTypography::Family::systemMonospaced, 18, VornTypography::Weight::semibold,
                                   VornTypography::TextStyle::title3, true);
  m_readout = new QLabel(this);
  m_readout->setObjectName(QStringLiteral("inspector-audio-gain-readout"));
  m_readout->setFont(valueFont);
  m_draftField = new QLineEdit(this);
  m_draftField->setObjectName(QStringLiteral("inspector-audio-gain-draft"));
  m_draftField->setAccessibleName(QStringLiteral("Gain"));
  m_draftField->setFont(valueFont);
  m_draftField->setFrame(false);
  m_draftField->setFixedWidth(96);
  m_draftField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Readout and draft field sit side by side in the layout, and one of them is hidden at any time;
  // beginEditing() and commitDraft() swap them.
  m_draftField->hide();
  auto* unit = new QLabel(QStringLiteral("dB"), this);
  unit->setFont(gainFont(VornTypography::Family::system, 10, VornTypography::Weight::medium,
                         VornTypography::TextStyle::caption2, false));
  QPalette readoutPalette = m_readout->palette();
  readoutPalette.setColor(QPalette::WindowText, gainCream());
  readoutPalette.setColor(QPalette::Text, gainCream());
  m_readout->setPalette(readoutPalette);
  m_draftField->setPalette(readoutPalette);
  QPalette unitPalette = unit->palette();
  unitPalette.setColor(QPalette::WindowText, gainMidGrey());
  unit->setPalette(unitPalette);
  layout->addWidget(m_readout, 0, Qt::AlignBaseline);
  layout->addWidget(m_draftField, 0, Qt::AlignBaseline);
  layout->addWidget(unit, 0, Qt::AlignBaseline);
  // Return and the loss of focus both end an edit; only the first commits, the field being closed by then.
  connect(m_draftField, &QLineEdit::editingFinished, this, &GainValueField::commitDraft);
  refresh();
}

QString GainValueField::readoutText() const { return GainEditing::displayText(m_options.value.get()); }

// Only the readout is rewritten, so a refresh that arrives during an edit leaves the typed draft
// alone.
void GainValueField::refresh() {
  m_readout->setText(readoutText());
  Q_EMIT accessibilityChanged();
}

// The guard keeps a second call from replacing a half-typed draft with the stored value. The field
// is shown before it is given focus, because a hidden widget cannot take the keyboard.
void GainValueField::beginEditing() {
  if (!isEnabled() || m_editing) return;
  m_editing = true;
  m_draftField->setText(formattedDouble(QStringLiteral("%.1f"), m_options.value.get()));
  m_readout->hide();
  m_draftField->show();
  m_draftField->setFocus(Qt::MouseFocusReason);
  m_draftField->selectAll();
}

void GainValueField::commitDraft() {
  if (!m_editing) return;
  // Cleared before the field is hidden, because hiding it takes its focus and can emit
  // editingFinished again; that nested call then returns at the guard above.
  m_editing = false;
  const std::optional<double> typed = GainEditing::parseDraft(m_draftField->text());
  m_draftField->hide();
  m_readout->show();
  if (typed) apply(*typed);
  // Needed even without a write: an unreadable draft, or one equal to the stored gain, changes
  // nothing, and the readout must still show the stored value.
  refresh();
}

void GainValueField::apply(double value) {
  const double next = GainEditing::snapped(value, m_options.lower, m_options.upper, m_options.step);
  // The tolerance absorbs rounding noise, as 33 × 0.1 is not exactly the double 3.3. Leaving
  // before the callbacks means an unchanged value opens no gesture.
  if (!(std::abs(next - m_options.value.get()) > 1e-6)) return;
  if (m_options.onEditingBegan) m_options.onEditingBegan();
  m_options.value.set(next);
  if (m_options.onEditingEnded) m_options.onEditingEnded();
}

// Zero gets no special case here, so unity is reported as "+0.0 decibels" while the readout shows
// "0.0".
QString GainValueField::accessibilityValue() const {
  return formattedDouble(QStringLiteral("%+.1f decibels"), m_options.value.get());
}

// Going through apply() keeps a step inside the range: at +36 dB an increment snaps back to 36 and
// writes nothing.
void GainValueField::accessibilityIncrement() { apply(m_options.value.get() + m_options.step); }
void GainValueField::accessibilityDecrement() { apply(m_options.value.get() - m_options.step); }

void GainValueField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) beginEditing();
  // Accepted for every button, so a press on the readout does not travel on to the parent widget.
  event->accept();
}

// ---------------------------------------------------------------------------------------------------------------

GainQuickChip::GainQuickChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  // The Tab key reaches a chip, but a click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(26);
  setFont(gainFont(VornTypography::Family::system, 11, VornTypography::Weight::medium,
                   VornTypography::TextStyle::caption, true));
  VornFoundation::setAccessibility(
      this, QStringLiteral("inspector-audio-gain-quick-") + VornFoundation::accessibilitySlug(label),
      QStringLiteral("Set gain to ") + label + QStringLiteral(" dB"));
  // Both colours start at the resting look, so they need the default flags, neither selected nor
  // hovered.
  m_fill = new VornFoundation::EasedValue(this, targetFill());
  m_stroke = new VornFoundation::EasedValue(this, targetStroke());
}

// Selection outranks hover: a selected chip looks the same with or without the pointer over it.
QColor GainQuickChip::targetFill() const {
  return m_selected ? Palette::withOpacity(gainRaspberry(), 0.14)
                    : Palette::withOpacity(gainPanel(), m_hovered ? 1.0 : 0.9);
}

QColor GainQuickChip::targetStroke() const {
  return m_selected ? Palette::withOpacity(gainRaspberry(), 0.7)
                    : Palette::withOpacity(gainBorder(), m_hovered ? 0.9 : 0.5);
}

// Call this after changing m_selected or m_hovered, as the targets are computed from them. Fill
// and stroke ease, while the text colour and pen width switch at once on the repaint asked for
// here.
void GainQuickChip::easeLook() {
  const int milliseconds = VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds);
  m_fill->animateTo(targetFill(), milliseconds);
  m_stroke->animateTo(targetStroke(), milliseconds);
  update();
}

void GainQuickChip::setSelected(bool selected) {
  // The view sets every chip on each refresh; returning here keeps an unchanged chip from starting
  // its easing again.
  if (m_selected == selected) return;
  m_selected = selected;
  easeLook();
}

QSize GainQuickChip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 16, 26}; }

void GainQuickChip::enterEvent(QEnterEvent* event) {
  // A disabled chip takes no hover look. Leaving clears the flag regardless, so a chip disabled
  // under the pointer does not keep it.
  m_hovered = isEnabled();
  easeLook();
  QAbstractButton::enterEvent(event);
}

void GainQuickChip::leaveEvent(QEvent* event) {
  m_hovered = false;
  easeLook();
  QAbstractButton::leaveEvent(event);
}

void GainQuickChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isDown() ? 0.76 : 1.0);
  // The half-point inset keeps a stroke of width 1 wholly inside the widget instead of cut at its
  // edge.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(m_stroke->value().value<QColor>(), m_selected ? 1.0 : 0.75));
  painter.setBrush(m_fill->value().value<QColor>());
  painter.drawRoundedRect(shape, 5, 5);
  painter.setPen(m_selected ? gainCream() : gainWarmGrey());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------------------------

GainStateBadge::GainStateBadge(QWidget* parent) : QWidget(parent) {
  setFont(gainFont(VornTypography::Family::system, 9, VornTypography::Weight::semibold,
                   VornTypography::TextStyle::caption2, false));
  setFixedHeight(20);
  setObjectName(QStringLiteral("inspector-audio-gain-state"));
}

void GainStateBadge::setState(GainEditing::GainState state) {
  if (m_state == state) return;
  // The old state's capsule fades out over the new one's.
  VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(),
                            VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  // The state changes only after crossFade() is called, while the badge still holds the old look.
  // The new label may have another width, hence updateGeometry().
  m_state = state;
  updateGeometry();
  update();
}

// Left margin 6, dot 6, gap 4, text, right margin 6. paintEvent() relies on the same sum: its text
// starts at 16 and is 22 narrower than the badge, so change both together.
QSize GainStateBadge::sizeHint() const { return {6 + 6 + 4 + fontMetrics().horizontalAdvance(text()) + 6, 20}; }

void GainStateBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = GainEditing::stateColor(m_state);
  const QRectF capsule(0, 0, width(), height());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(color, 0.14));
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(6, capsule.center().y() - 3, 6, 6));
  painter.setPen(color);
  painter.drawText(QRectF(16, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------------------------------------------------------

AudioGainModifierView::AudioGainModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  setObjectName(QStringLiteral("inspector-audio-gain"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 12);
  column->setSpacing(8);

  // Field and fader both receive this binding, so an edit in either ends in write() and refreshes
  // the other. It captures the view, which is the parent of both.
  const Binding<double> decibels([this] { return gain(); }, [this](const double& next) { write(next); });

  auto* header = new QHBoxLayout;
  header->setSpacing(3);
  m_valueField = new GainValueField({decibels, GainEditing::kLowest, GainEditing::kHighest, GainEditing::kStep,
                                     [this] { callEnvironment(Environment::valueEditingBegan); },
                                     [this] { callEnvironment(Environment::valueEditingEnded); }},
                                    this);
  m_badge = new GainStateBadge(this);
  header->addWidget(m_valueField);
  header->addSpacing(8);
  header->addStretch(1);
  header->addWidget(m_badge, 0, Qt::AlignVCenter);
  column->addLayout(header);

  m_strip = new AudioWaveformStrip(AudioWaveformStrip::Style::gain, this);
  column->addWidget(m_strip);
  m_feed = new ClipWaveformFeed(this, [this] { refresh(); });

  Property::GradientTrackSliderOptions fader;
  fader.label = QStringLiteral("Gain");
  fader.value = decibels;
  fader.lower = GainEditing::kLowest;
  fader.upper = GainEditing::kHighest;
  fader.gradient = faderGradient();
  fader.step = GainEditing::kStep;
  fader.defaultValue = 0.0;
  fader.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  fader.decimals = 0;
  fader.formatValue = [](double value) { return formattedDouble(QStringLiteral("%+.1f dB"), value); };
  fader.commitsContinuously = true;
  fader.density = Property::PropertySliderDensity::modifierCompact;
  // The endpoint labels are fixed text and must be changed by hand along with kLowest and
  // kHighest.
  fader.leadingEndpointLabel = QStringLiteral("−60");
  fader.trailingEndpointLabel = QStringLiteral("+36");
  fader.accessibilityIdentifier = QStringLiteral("inspector-modifier-audio-gain-fader");
  fader.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::trackOnly;
  fader.detentValue = 0.0;
  m_fader = new Property::GradientTrackSlider(std::move(fader), this);
  column->addWidget(m_fader);

  auto* quickRow = new QWidget(this);
  quickRow->setObjectName(QStringLiteral("inspector-audio-gain-quick-set"));
  auto* quick = new QHBoxLayout(quickRow);
  quick->setContentsMargins(0, 0, 0, 0);
  quick->setSpacing(6);
  // Chips are appended in the order of kQuickValues; refresh() pairs the two lists by index.
  for (double value : GainEditing::kQuickValues) {
    auto* chip = new GainQuickChip(GainEditing::quickLabel(value), quickRow);
    connect(chip, &QAbstractButton::clicked, this, [this, value] { applyQuickGain(value); });
    quick->addWidget(chip);
    m_chips.append(chip);
  }
  column->addWidget(quickRow);

  m_warning = new QLabel(QStringLiteral("⚠ Clipping — peaks exceed 0 dBFS"), this);
  m_warning->setObjectName(QStringLiteral("inspector-audio-gain-clipping-warning"));
  m_warning->setFont(gainFont(VornTypography::Family::system, 9, VornTypography::Weight::medium,
                              VornTypography::TextStyle::caption2, false));
  QPalette warningPalette = m_warning->palette();
  warningPalette.setColor(QPalette::WindowText, gainRed());
  m_warning->setPalette(warningPalette);
  column->addWidget(m_warning);

  // This has to come last, since refresh() uses the feed and every widget built above without a
  // null check.
  refresh();
}

double AudioGainModifierView::gain() const { return GainEditing::gain(m_modifier.get()); }

bool AudioGainModifierView::isClipping() const {
  const std::optional<WaveformEnvelope> envelope = m_feed->envelope();
  // Until the feed has an envelope, no gain counts as clipping.
  return envelope && GainEditing::isClipping(gain(), envelope->maxPeaks, envelope->minPeaks);
}

void AudioGainModifierView::refresh() {
  const double current = gain();
  const bool clipping = isClipping();
  m_strip->setEnvelope(m_feed->envelope());
  m_strip->setFactor(GainEditing::previewFactor(current));
  m_valueField->refresh();
  m_badge->setState(GainEditing::state(current, clipping));
  m_fader->refresh();
  // A chip lights within 0.05 dB of its value, so −6.04 selects "−6". The quick values lie 6 dB
  // apart, so at most one chip is lit.
  for (qsizetype i = 0; i < m_chips.size(); ++i)
    m_chips[i]->setSelected(std::abs(current - GainEditing::kQuickValues[i]) < 0.05);
  // The warning fades in and out as the gain starts and stops clipping.
  VornFoundation::setPresent(m_warning, clipping, VornFoundation::PresenceTransition::fade(),
                             VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
}

void AudioGainModifierView::applyQuickGain(double decibels) {
  // This tolerance is tighter than the one that lights a chip: at 6.03 dB the "+6" chip is already
  // selected, yet pressing it still writes 6.0. A press that changes nothing gives no callback and
  // no haptic tick.
  if (std::abs(gain() - decibels) <= 1e-6) return;
  // A chip is a gesture of its own that the host closes; it reports only its start.
  callEnvironment(Environment::valueEditingBegan);
  write(decibels);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

// The modifier is read afresh before the gain is replaced, so other parameters keep their current
// values. The refresh afterwards shows what the binding then holds, not the number passed in.
void AudioGainModifierView::write(double decibels) {
  m_modifier.set(GainEditing::withGain(m_modifier.get(), decibels));
  refresh();
}

// The lookup starts from this view on each call, so a callback set after construction is found;
// with none set, nothing happens.
void AudioGainModifierView::callEnvironment(const VornFoundation::EnvironmentKey<std::function<void()>>& key) const {
  if (const auto callback = ViewEnvironment::value(this, key)) callback();
}

}  // namespace vorn::inspector
