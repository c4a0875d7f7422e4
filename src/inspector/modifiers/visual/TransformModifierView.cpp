/*
 * Builds the transform editor and keeps its controls in step with one modifier, read and written
 * through m_modifier. An edit in the pad, a readout, a slider or the dial runs a binding setter,
 * which writes the parameter and then calls refresh() to bring the other controls along. Reset and
 * the snap chips act in one step, so they make the editing began and ended calls around their own
 * writes. The scale link is held in m_linked and is never written to the modifier.
 */
#include "inspector/modifiers/visual/TransformModifierView.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/AngleDial.h"
#include "design/property/PositionPad.h"
#include "design/property/PropertySlider.h"
#include "design/property/ScrubbableValue.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/TransformModifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

namespace {

// Each angle becomes one chip, in this order from left to right. They lie much further apart than
// the half-degree match in refresh(), so at most one chip is selected at a time.
constexpr double kSnapAngles[] = {-90, 0, 90};

// Shared by the constructor and refresh(), so both give the button the same look. The label names
// what a click will do, not the present state: a linked pair reads "Unlink scale axes".
void applyLinkLook(VornFoundation::GlyphButtonOptions& options, bool linked) {
  options.systemImage = linked ? QStringLiteral("link") : QStringLiteral("link.badge.plus");
  options.isActive = linked;
  options.accessibilityLabel = linked ? QStringLiteral("Unlink scale axes") : QStringLiteral("Link scale axes");
}

// The one-line hint under the snap chips: its font shrinks to at most 85 % of its size to fit, then it elides.
class TransformHintLabel final : public QLabel {
 public:
  TransformHintLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
    setFont(smallFont());
    setTextFormat(Qt::PlainText);
    setLabelColor(this, mutedText());
    // With no minimum width and an ignored horizontal size hint, the layout may make the label
    // narrower than its text. Otherwise the text would hold the row open and resizeEvent() would
    // have nothing to fit.
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(m_full);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Each pass starts again from the full-size font and the full text, so the label recovers when
    // it is widened. For a text 200 wide in 180 of space the font scales by 0.9. In 150 of space
    // the ratio of 0.75 is held at 0.85, and the text, still about 170 wide, is elided.
    QFont shrunk = smallFont();
    const double natural = QFontMetricsF(shrunk).horizontalAdvance(m_full);
    if (natural > width() && natural > 0) shrunk.setPointSizeF(shrunk.pointSizeF() * std::max(0.85, width() / natural));
    setFont(shrunk);
    setText(QFontMetricsF(shrunk).elidedText(m_full, Qt::ElideRight, width()));
  }

 private:
  QString m_full;
};

}  // namespace

// MARK: - Snap chip

TransformSnapChip::TransformSnapChip(double angle, QWidget* parent) : QAbstractButton(parent), m_angle(angle) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(26);
  setAttribute(Qt::WA_Hover);
  // Must come before the accessibility call, which builds the identifier and the spoken name from
  // text().
  setText(label(angle));
  VornFoundation::setAccessibility(
      this, QStringLiteral("inspector-transform-snap-") + VornFoundation::accessibilitySlug(text()),
      QStringLiteral("Rotate to ") + text());
}

QString TransformSnapChip::label(double angle) {
  const double rounded = std::round(std::abs(angle));
  // The limit lies just under the largest qint64, about 9.22e18, so the cast below can't overflow.
  // Infinity and NaN fail the finite test and read "0°" too.
  if (!std::isfinite(rounded) || rounded >= 9.2e18) return QStringLiteral("0°");
  const qint64 n = static_cast<qint64>(rounded);
  // Tested after rounding, so -0.4 reads "0°" without a sign, while -89.6 reads "−90°".
  if (n == 0) return QStringLiteral("0°");
  return (angle > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(n) + QStringLiteral("°");
}

void TransformSnapChip::setSelected(bool selected) {
  // refresh() calls this on every chip after each edit, so an unchanged state leaves the eased
  // look alone.
  if (selected == m_selected) return;
  m_selected = selected;
  m_selectLook.set(selected);
}

void TransformSnapChip::enterEvent(QEnterEvent* event) {
  if (isEnabled()) {
    m_hovered = true;
    m_hoverLook.set(true);
  }
  QAbstractButton::enterEvent(event);
}

void TransformSnapChip::leaveEvent(QEvent* event) {
  // Cleared without the enabled test used on entry, so a hover that began before the chip was
  // disabled still ends.
  m_hovered = false;
  m_hoverLook.set(false);
  QAbstractButton::leaveEvent(event);
}

void TransformSnapChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isDown() ? 0.76 : 1.0);
  const QRectF bounds(0, 0, width(), height());
  // The selection level mixes the plain colours with the rose ones and thickens the outline, from
  // 0.75 at level 0 to 1.0 at level 1.
  const double selection = m_selectLook.level();
  const double lineWidth = 0.75 + 0.25 * selection;
  const double half = lineWidth / 2;
  QPainterPath face;
  face.addRoundedRect(bounds, 5, 5);
  painter.fillPath(face, blend(Palette::withOpacity(surface(), m_hoverLook.mix(0.9, 1.0)),
                               Palette::withOpacity(rose(), 0.14), selection));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(
      blend(Palette::withOpacity(border(), m_hoverLook.mix(0.5, 0.9)), Palette::withOpacity(rose(), 0.7), selection),
      lineWidth));
  // A pen is centred on its path, so the outline is inset by half its width to keep it from being
  // cut off at the widget's edge. At width 1.0 the rectangle moves in by 0.5 and the radius drops
  // from 5 to 4.5, which keeps the corners concentric with the face.
  painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), 5 - half, 5 - half);
  painter.setFont(smallDigitsFont());
  painter.setPen(blend(secondaryText(), primaryText(), selection));
  painter.drawText(bounds, Qt::AlignCenter, text());
}

// MARK: - Editor

TransformModifierView::TransformModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-transform"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 12);
  column->setSpacing(8);

  auto* status = new QHBoxLayout;
  status->setContentsMargins(4, 0, 4, 0);
  status->setSpacing(8);
  // Left empty because refresh(), at the end of the constructor, sets both text and colour.
  m_status = makeLabel(QString(), smallFont(), mutedText(), this);
  m_status->setObjectName(QStringLiteral("inspector-transform-status"));
  status->addWidget(m_status);
  status->addStretch(1);
  m_reset = new ModifierInlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset"), blue(),
                                     QStringLiteral("inspector-transform-reset"), this);
  m_reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(m_reset, &QAbstractButton::clicked, this, &TransformModifierView::reset);
  status->addWidget(m_reset);
  column->addLayout(status);

  Property::PositionPadOptions pad;
  pad.x = valueBinding(QStringLiteral("offsetX"));
  pad.y = valueBinding(QStringLiteral("offsetY"));
  pad.lower = -1;
  pad.upper = 1;
  pad.defaultX = 0;
  pad.defaultY = 0;
  pad.commitsContinuously = true;
  pad.accessibilityIdentifier = QStringLiteral("inspector-transform-position-pad");
  m_pad = new Property::PositionPad(std::move(pad), this);
  column->addWidget(m_pad);

  auto* readouts = new QHBoxLayout;
  readouts->setSpacing(12);
  for (const char* axis : {"X", "Y"}) {
    const QString letter = QString::fromLatin1(axis);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* caption = makeLabel(letter, smallFont(), tertiaryText(), this);
    caption->setFixedWidth(10);
    row->addWidget(caption);
    Property::ScrubbableValueOptions options;
    // Gives "offsetX" or "offsetY", the same keys and the same -1 to 1 range as the pad, so pad
    // and readouts are two views of one value.
    options.value = valueBinding(QStringLiteral("offset") + letter);
    options.lower = -1;
    options.upper = 1;
    options.sensitivity = 0.005;
    options.decimals = 2;
    options.accessibilityLabel = QStringLiteral("Position ") + letter;
    options.commitsContinuously = true;
    options.accessibilityIdentifier =
        QStringLiteral("inspector-transform-") + letter.toLower() + QStringLiteral("-readout");
    auto* readout = new Property::ScrubbableValue(std::move(options), this);
    row->addWidget(readout, 1);
    readouts->addLayout(row, 1);
    m_readouts.append(readout);
  }
  column->addLayout(readouts);
  column->addWidget(makeDivider(0.34, this));

  auto* scale = new QWidget(this);
  VornFoundation::setAccessibility(scale, QStringLiteral("inspector-transform-scale"), QString());
  auto* scaleColumn = new QVBoxLayout(scale);
  scaleColumn->setContentsMargins(0, 0, 0, 0);
  scaleColumn->setSpacing(8);
  auto* scaleHeader = new QHBoxLayout;
  scaleHeader->setSpacing(4);
  scaleHeader->addWidget(makeLabel(QStringLiteral("Scale"), smallFont(), tertiaryText(), scale));
  scaleHeader->addStretch(1);
  VornFoundation::GlyphButtonOptions link;
  link.size = 26;
  link.glyphSize = 11;
  link.weight = VornTypography::Weight::medium;
  link.role = VornFoundation::GlyphButtonRole::standard;
  link.activeTint = rose();
  link.accessibilityIdentifier = QStringLiteral("inspector-transform-scale-link");
  link.action = [this] { toggleLink(); };
  // Has to agree with the initial m_linked, which is true.
  applyLinkLook(link, true);
  m_link = new VornFoundation::GlyphButton(std::move(link), scale);
  scaleHeader->addWidget(m_link);
  scaleColumn->addLayout(scaleHeader);
  for (bool x : {true, false}) {
    Property::PropertySliderOptions options;
    options.label = x ? QStringLiteral("Scale X") : QStringLiteral("Scale Y");
    // Each slider names its own key first and the other axis as partner, which the setter also
    // writes while the axes are linked.
    options.value = x ? scaleBinding(QStringLiteral("scaleX"), QStringLiteral("scaleY"))
                      : scaleBinding(QStringLiteral("scaleY"), QStringLiteral("scaleX"));
    options.lower = 0.1;
    options.upper = 4.0;
    options.step = 0.01;
    // Matches the value scaleBinding() falls back to, so an unset scale sits at the slider's
    // default.
    options.defaultValue = 1.0;
    options.trackStyle = Property::PropertySliderTrackStyle::baseline;
    options.decimals = 0;
    options.format = [](double value) { return formattedDouble(QStringLiteral("%.2f×"), value); };
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.layout = Property::PropertySliderLayout::automatic;
    options.accessibilityIdentifier =
        x ? QStringLiteral("inspector-transform-scale-x") : QStringLiteral("inspector-transform-scale-y");
    auto* slider = new Property::PropertySlider(std::move(options), scale);
    scaleColumn->addWidget(slider);
    (x ? m_scaleX : m_scaleY) = slider;
  }
  column->addWidget(scale);
  column->addWidget(makeDivider(0.34, this));

  auto* rotation = new QWidget(this);
  VornFoundation::setAccessibility(rotation, QStringLiteral("inspector-transform-rotation-section"), QString());
  auto* rotationRow = new QHBoxLayout(rotation);
  rotationRow->setContentsMargins(0, 0, 0, 0);
  rotationRow->setSpacing(12);
  Property::AngleDialOptions dial;
  dial.value = valueBinding(QStringLiteral("rotation"));
  dial.label = QStringLiteral("Rotation");
  dial.lower = -180;
  dial.upper = 180;
  dial.step = 1;
  dial.defaultValue = 0;
  dial.formatValue = [](double value) { return formattedDouble(QStringLiteral("%+.0f°"), value); };
  dial.commitsContinuously = true;
  dial.accessibilityIdentifier = QStringLiteral("inspector-transform-rotation");
  m_dial = new Property::AngleDial(std::move(dial), rotation);
  rotationRow->addWidget(m_dial, 0, Qt::AlignVCenter);
  auto* snapColumn = new QVBoxLayout;
  snapColumn->setSpacing(8);
  snapColumn->addWidget(makeLabel(QStringLiteral("Snap"), smallFont(), tertiaryText(), rotation));
  auto* chips = new QWidget(rotation);
  VornFoundation::setAccessibility(chips, QStringLiteral("inspector-transform-rotation-snap"), QString());
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(6);
  for (double angle : kSnapAngles) {
    auto* chip = new TransformSnapChip(angle, chips);
    // The angle is captured by value, since the loop variable is gone by the time a click arrives.
    connect(chip, &QAbstractButton::clicked, this, [this, angle] { snap(angle); });
    chipRow->addWidget(chip, 1);
    m_chips.append(chip);
  }
  snapColumn->addWidget(chips);
  auto* hint = new TransformHintLabel(QStringLiteral("Shift-drag the dial for 15° steps"), rotation);
  hint->setObjectName(QStringLiteral("inspector-transform-hint"));
  snapColumn->addWidget(hint);
  rotationRow->addLayout(snapColumn, 1);
  column->addWidget(rotation);
  column->addStretch(1);

  // Kept last because refresh() uses the child pointers without null checks. It also supplies what
  // has not been set so far: the status, the Reset state, the selected chip and the link tooltip.
  refresh();
}

// Changes one parameter in a copy of the current modifier and sets the whole copy, so the other
// parameters are carried over. Reading the modifier anew on each call lets several writes in a row
// build on one another. It does not refresh; callers do that once, after their last write.
void TransformModifierView::write(const QString& key, double value) {
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, ModifierValue::makeDouble(value));
  m_modifier.set(next);
}

Binding<double> TransformModifierView::valueBinding(const QString& key) {
  // Falls back to 0, the neutral value for offsets and rotation; a scale needs 1 and so has its
  // own binding. The key is captured by copy because the lambdas outlive this call.
  return Binding<double>([this, key] { return readDouble(m_modifier.get().parameters, key, 0); },
                         [this, key](const double& value) {
                           write(key, value);
                           refresh();
                         });
}

Binding<double> TransformModifierView::scaleBinding(const QString& key, const QString& partner) {
  return Binding<double>([this, key] { return readDouble(m_modifier.get().parameters, key, 1); },
                         [this, key, partner](const double& value) {
                           write(key, value);
                           // Linked axes take the same value and do not keep their ratio: with X
                           // at 1 and Y at 2, dragging X to 1.5 sets both to 1.5. The link is
                           // checked at each edit, so a toggle takes effect without rebuilding the
                           // bindings.
                           if (m_linked) write(partner, value);
                           refresh();
                         });
}

bool TransformModifierView::isIdentity() const { return TransformModifier::isIdentity(m_modifier.get()); }
QString TransformModifierView::statusText() const { return m_status->text(); }
QAbstractButton* TransformModifierView::resetButton() const { return m_reset; }

// Brings the controls in line with the modifier and with m_linked. Nothing in this class watches
// the modifier, so a change made elsewhere needs a call here. It writes no parameter itself, which
// is why the binding setters can call it freely.
void TransformModifierView::refresh() {
  const bool identity = isIdentity();
  m_status->setText(identity ? QStringLiteral("Default") : QStringLiteral("Modified"));
  setLabelColor(m_status, identity ? mutedText() : tertiaryText());
  m_reset->setEnabled(!identity);
  m_reset->update();
  m_pad->refresh();
  for (auto* readout : m_readouts) readout->refresh();
  m_scaleX->refresh();
  m_scaleY->refresh();
  m_dial->refresh();
  const double rotation = readDouble(m_modifier.get().parameters, QStringLiteral("rotation"), 0);
  // The comparison is strict: at 89.6 the +90° chip is selected, at 89.5 it is not.
  for (auto* chip : m_chips) chip->setSelected(std::abs(rotation - chip->angle()) < 0.5);
  VornFoundation::GlyphButtonOptions link = m_link->options();
  // The button's options are replaced only when the link state has changed, not on each value
  // edit.
  if (link.isActive != m_linked) {
    applyLinkLook(link, m_linked);
    m_link->setOptions(std::move(link));
  }
  m_link->setToolTip(m_linked ? QStringLiteral("Unlink Scale X and Y") : QStringLiteral("Link Scale X and Y"));
}

// Linking again writes nothing, so unequal scales stay as they are until one of the sliders is
// next edited.
void TransformModifierView::toggleLink() {
  m_linked = !m_linked;
  refresh();
}

void TransformModifierView::reset() {
  // On an identity transform this returns before m_linked is touched, so unlinked axes stay
  // unlinked.
  if (isIdentity()) return;
  callEditingBegan(this);
  // The defaults are written out as values and the keys are not removed. The five writes share one
  // began and ended pair, and parameters not listed keep their values.
  for (auto [key, value] : {std::pair{"scaleX", 1.0}, std::pair{"scaleY", 1.0}, std::pair{"rotation", 0.0},
                            std::pair{"offsetX", 0.0}, std::pair{"offsetY", 0.0}})
    write(QString::fromLatin1(key), value);
  callEditingEnded(this);
  // Set before refresh(), which carries the link state over to the button.
  m_linked = true;
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

void TransformModifierView::snap(double angle) {
  // A rotation within a millionth of a degree of the target counts as already there, so no write
  // or haptic follows. This is far tighter than the chip highlight: at 89.7 the +90° chip is lit,
  // yet a click still moves the rotation to exactly 90. The negated form makes a NaN rotation
  // return here as well.
  if (!(std::abs(readDouble(m_modifier.get().parameters, QStringLiteral("rotation"), 0) - angle) > 0.000001)) return;
  callEditingBegan(this);
  write(QStringLiteral("rotation"), angle);
  callEditingEnded(this);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

}  // namespace vorn::inspector
