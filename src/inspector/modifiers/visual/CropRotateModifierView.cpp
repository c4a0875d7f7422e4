/*
 * Builds the crop and rotate controls once and keeps them in step with a modifier reached through
 * a binding. An edit copies the current modifier, changes the parameters concerned, writes the
 * copy back and calls refresh(), which reads the stored values again and updates labels, chips,
 * dial, slider and buttons. The controls therefore hold no second copy of the parameters. Chips,
 * quarter turns, flips and reset announce the edit to the host before they write, while the dial
 * and zoom slider write through setDoubleParameter(). The crop dialog is only requested from the
 * host, by modifier id.
 */
#include "inspector/modifiers/visual/CropRotateModifierView.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/SelectableChip.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/property/StraighteningDial.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::ViewEnvironment;
namespace Property = VornFoundation::Property;
using AspectPreset = CropRotateGeometry::AspectPreset;
using namespace VisualEditorStyle;

namespace {

// Gives the four icon buttons (two turns, two flips) one size and weight. The rose tint belongs to
// the active state, which refresh() sets for the flips and leaves alone for the turns.
VornFoundation::GlyphButtonOptions cropGlyph(const QString& symbol, const QString& label, const QString& identifier,
                                             std::function<void()> action) {
  VornFoundation::GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = 26;
  options.glyphSize = 13;
  options.weight = VornTypography::Weight::medium;
  options.role = VornFoundation::GlyphButtonRole::standard;
  options.activeTint = rose();
  options.accessibilityLabel = label;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

// The divider sits in a box of its own so that it gets 2 pixels of margin above and below on top
// of the column's spacing. The box belongs to the given parent.
QWidget* cropSeparator(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->addWidget(makeDivider(0.34, box));
  return box;
}

}  // namespace

// For a 1920 × 1080 source and ratio 1, the normalised ratio is 1 × 1080 ÷ 1920 = 0.5625: at full
// height the crop is 0.5625 wide, which is 1080 by 1080 pixels. Without a size, the same preset
// gives a rectangle that is square in normalised units.
QRectF CropRotateModifierView::presetRect(double ratio, const QRectF& rect, std::optional<QSize> sourcePixelSize) {
  if (!sourcePixelSize) return CropRotateGeometry::fittedRect(ratio, rect);
  return CropRotateGeometry::presetFit(ratio, rect, QSizeF(*sourcePixelSize));
}

// Creates the controls from top to bottom. Their callbacks capture this and read the modifier when
// they run, so a later change of the stored value needs no rebuilding, just a refresh().
CropRotateModifierView::CropRotateModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-crop-rotate"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* aspectHeader = new QHBoxLayout;
  aspectHeader->setSpacing(8);
  aspectHeader->addWidget(makeLabel(QStringLiteral("Aspect"), labelFont(), secondaryText(), this));
  aspectHeader->addStretch(1);
  m_aspect = makeLabel(QString(), smallDigitsFont(), mutedText(), this);
  m_aspect->setObjectName(QStringLiteral("inspector-crop-rotate-aspect-value"));
  aspectHeader->addWidget(m_aspect);
  column->addLayout(aspectHeader);

  auto* chipGrid = new QWidget(this);
  VornFoundation::setAccessibility(chipGrid, QStringLiteral("inspector-crop-rotate-aspect-grid"),
                                   QStringLiteral("Aspect ratio"));
  auto* chipLayout = new QGridLayout(chipGrid);
  chipLayout->setContentsMargins(0, 0, 0, 0);
  chipLayout->setSpacing(8);
  // The chips are appended in the order of this list. refresh() pairs chip i with preset i, so
  // both places have to walk the same list without skipping an entry.
  const QList<AspectPreset>& presets = CropRotateGeometry::allAspectPresets();
  for (qsizetype i = 0; i < presets.size(); ++i) {
    // The callback runs long after the loop has ended, so it captures this copy by value.
    const AspectPreset preset = presets[i];
    VornFoundation::Input::SelectableChipOptions options;
    options.text = CropRotateGeometry::label(preset);
    options.onTap = [this, preset] { selectAspectPreset(preset); };
    options.accessibilityIdentifier =
        QStringLiteral("inspector-crop-rotate-aspect-") + CropRotateGeometry::rawValue(preset);
    auto* chip = new VornFoundation::Input::SelectableChip(std::move(options), chipGrid);
    // Fills rows of three: index 4 lands in row 1, column 1.
    chipLayout->addWidget(chip, int(i / 3), int(i % 3));
    m_chips.append(chip);
  }
  // Equal stretch keeps the three columns sharing the width evenly, whatever the length of the
  // chip texts.
  for (int c = 0; c < 3; ++c) chipLayout->setColumnStretch(c, 1);
  column->addWidget(chipGrid);
  column->addWidget(cropSeparator(this));

  auto* straightenHeader = new QHBoxLayout;
  straightenHeader->setSpacing(8);
  straightenHeader->addWidget(makeLabel(QStringLiteral("Straighten"), labelFont(), secondaryText(), this));
  straightenHeader->addStretch(1);
  m_rotation = makeLabel(QString(), smallDigitsFont(), mutedText(), this);
  m_rotation->setObjectName(QStringLiteral("inspector-crop-rotate-rotation-value"));
  straightenHeader->addWidget(m_rotation);
  column->addLayout(straightenHeader);

  auto* straightenRow = new QHBoxLayout;
  straightenRow->setSpacing(8);
  auto* left = new VornFoundation::GlyphButton(
      cropGlyph(QStringLiteral("rotate.left"), QStringLiteral("Rotate 90 degrees left"),
                QStringLiteral("inspector-crop-rotate-left"), [this] { rotateOrientation(-1); }),
      this);
  left->setToolTip(QStringLiteral("Rotate 90° left"));
  straightenRow->addWidget(left, 0, Qt::AlignVCenter);
  Property::StraighteningDialOptions dial;
  // The dial edits the fine angle alone. Quarter turns are stored apart in "orientationSteps", so
  // turning the picture neither moves the dial nor uses up its range of -45 to 45 degrees.
  dial.value =
      Binding<double>([this] { return readDouble(m_modifier.get().parameters, QStringLiteral("rotationDegrees"), 0); },
                      [this](const double& value) { setDoubleParameter(value, QStringLiteral("rotationDegrees")); });
  dial.lower = -45;
  dial.upper = 45;
  dial.step = 1;
  dial.defaultValue = 0;
  dial.commitsContinuously = true;
  dial.pointsPerDegree = 6;
  dial.zeroSnap = 1.2;
  dial.formatValue = [](double value) { return formattedDouble(QStringLiteral("%+.0f°"), value); };
  dial.onEditingChanged = [](bool) {};
  dial.accessibilityIdentifier = QStringLiteral("inspector-crop-rotate-straighten");
  m_dial = new Property::StraighteningDial(std::move(dial), this);
  straightenRow->addWidget(m_dial, 1);
  auto* right = new VornFoundation::GlyphButton(
      cropGlyph(QStringLiteral("rotate.right"), QStringLiteral("Rotate 90 degrees right"),
                QStringLiteral("inspector-crop-rotate-right"), [this] { rotateOrientation(1); }),
      this);
  right->setToolTip(QStringLiteral("Rotate 90° right"));
  straightenRow->addWidget(right, 0, Qt::AlignVCenter);
  column->addLayout(straightenRow);

  Property::PropertySliderOptions zoom;
  zoom.label = QStringLiteral("Zoom");
  // The fallback of 1 equals both the lower bound and the default, so a modifier without a stored
  // zoom shows as "1.00x".
  zoom.value = Binding<double>([this] { return readDouble(m_modifier.get().parameters, QStringLiteral("zoom"), 1); },
                               [this](const double& value) { setDoubleParameter(value, QStringLiteral("zoom")); });
  zoom.lower = 1;
  zoom.upper = 4;
  zoom.step = 0.05;
  zoom.defaultValue = 1;
  zoom.trackStyle = Property::PropertySliderTrackStyle::baseline;
  zoom.decimals = 0;
  zoom.format = [](double value) { return formattedDouble(QStringLiteral("%.2fx"), value); };
  zoom.commitsContinuously = true;
  zoom.density = Property::PropertySliderDensity::modifierCompact;
  zoom.layout = Property::PropertySliderLayout::automatic;
  zoom.accessibilityIdentifier = QStringLiteral("inspector-crop-rotate-zoom");
  m_zoom = new Property::PropertySlider(std::move(zoom), this);
  column->addWidget(m_zoom);

  auto* flipRow = new QHBoxLayout;
  flipRow->setSpacing(8);
  flipRow->addWidget(makeLabel(QStringLiteral("Flip"), labelFont(), secondaryText(), this));
  flipRow->addStretch(1);
  m_flipH = new VornFoundation::GlyphButton(
      cropGlyph(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                QStringLiteral("Flip horizontal"), QStringLiteral("inspector-crop-rotate-flip-horizontal"),
                [this] { toggleFlip(true); }),
      this);
  m_flipH->setToolTip(QStringLiteral("Flip horizontal"));
  m_flipV = new VornFoundation::GlyphButton(
      cropGlyph(QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
                QStringLiteral("Flip vertical"), QStringLiteral("inspector-crop-rotate-flip-vertical"),
                [this] { toggleFlip(false); }),
      this);
  m_flipV->setToolTip(QStringLiteral("Flip vertical"));
  flipRow->addWidget(m_flipH);
  flipRow->addWidget(m_flipV);
  column->addLayout(flipRow);
  column->addWidget(cropSeparator(this));

  VornFoundation::ActionButtonOptions open;
  open.title = QStringLiteral("Open Crop Editor");
  open.role = VornFoundation::ActionButtonRole::secondary;
  open.systemImage = QStringLiteral("crop.rotate");
  open.size = VornFoundation::ActionButtonSize::compact;
  open.fillWidth = true;
  // The title is copied here because the options are moved into the button below.
  open.accessibilityLabel = open.title;
  open.accessibilityIdentifier = QStringLiteral("inspector-crop-rotate-open-editor");
  open.action = [this] { openCropEditor(); };
  m_openEditor = new VornFoundation::ActionButton(std::move(open), this);
  m_openEditor->setToolTip(QStringLiteral("Open Crop Editor"));
  column->addWidget(m_openEditor);

  VornFoundation::ActionButtonOptions reset;
  reset.title = QStringLiteral("Reset");
  reset.role = VornFoundation::ActionButtonRole::text;
  reset.systemImage = QStringLiteral("arrow.counterclockwise");
  reset.size = VornFoundation::ActionButtonSize::compact;
  reset.accessibilityIdentifier = QStringLiteral("inspector-crop-rotate-reset");
  reset.action = [this] { resetParameters(); };
  m_reset = new VornFoundation::ActionButton(std::move(reset), this);
  column->addWidget(m_reset, 0, Qt::AlignLeft);
  column->addStretch(1);

  // Needs to stay last: refresh() dereferences the labels, dial, slider and buttons, which are
  // null until they have been created above.
  refresh();
}

// Adds the fine angle and the quarter turns: -5 degrees with 1 step gives 85, and 10 degrees with
// 3 steps gives 280. The sum is not folded back into a range around zero.
double CropRotateModifierView::displayedRotation() const {
  const ModifierParameterBag& bag = m_modifier.get().parameters;
  return readDouble(bag, QStringLiteral("rotationDegrees"), 0) +
         double(readInt(bag, QStringLiteral("orientationSteps"), 0)) * 90.0;
}

QString CropRotateModifierView::aspectText() const { return m_aspect->text(); }
QString CropRotateModifierView::rotationText() const { return m_rotation->text(); }

// Writes nothing to the modifier, so it can follow any change, whether made here or elsewhere.
// Parameters are read anew on each call.
void CropRotateModifierView::refresh() {
  const CropRotateModifier::Parameters values = CropRotateModifier::read(m_modifier.get());
  m_aspect->setText(CropRotateGeometry::label(values.aspectPreset));
  setLabelColor(m_aspect, values.aspectPreset == AspectPreset::free ? mutedText() : blue());
  const QList<AspectPreset>& presets = CropRotateGeometry::allAspectPresets();
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    // Options are changed by copying, editing and setting them again. Chips whose selection
    // already matches are skipped, so a change of preset touches just the old and the new chip.
    VornFoundation::Input::SelectableChipOptions options = m_chips[i]->options();
    if (options.isSelected == (presets[i] == values.aspectPreset)) continue;
    options.isSelected = presets[i] == values.aspectPreset;
    m_chips[i]->setOptions(std::move(options));
  }
  const double rotation = displayedRotation();
  m_rotation->setText(formattedDouble(QStringLiteral("%+.0f°"), rotation));
  // The colour follows the exact angle and the text the rounded one: 0.3 degrees reads "+0°" but
  // is still shown in blue.
  setLabelColor(m_rotation, std::abs(rotation) >= 0.01 ? blue() : mutedText());
  m_dial->refresh();
  m_zoom->refresh();
  // The active look mirrors the stored flag rather than the click, so a flip changed from outside
  // shows up here as well.
  for (auto [button, active] : {std::pair{m_flipH, values.flipHorizontal}, std::pair{m_flipV, values.flipVertical}}) {
    VornFoundation::GlyphButtonOptions options = button->options();
    if (options.isActive == active) continue;
    options.isActive = active;
    button->setOptions(std::move(options));
  }
  VornFoundation::ActionButtonOptions reset = m_reset->options();
  // Uses the same identity test as resetParameters(), so the button is enabled exactly when a
  // reset would write something.
  const bool resettable = !CropRotateModifier::isIdentity(m_modifier.get());
  if (reset.isEnabled != resettable) {
    reset.isEnabled = resettable;
    m_reset->setOptions(std::move(reset));
  }
}

// Shared write path of the dial and the zoom slider. It makes no editing-began call of its own,
// unlike the discrete actions. The refresh afterwards brings the readouts and the reset button up
// to date with the new number.
void CropRotateModifierView::setDoubleParameter(double value, const QString& key) {
  Modifier next = m_modifier.get();
  next.parameters.setValue(key, ModifierValue::makeDouble(value));
  m_modifier.set(next);
  refresh();
}

void CropRotateModifierView::selectAspectPreset(AspectPreset preset) {
  // Tapping the chip that is already selected must not count as an edit, nor fit the crop
  // rectangle a second time.
  if (CropRotateModifier::read(m_modifier.get()).aspectPreset == preset) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("aspectPreset"),
                           ModifierValue::makeString(CropRotateGeometry::rawValue(preset)));
  // A preset without a ratio changes the name alone and leaves the crop rectangle as it was.
  if (const std::optional<double> ratio = CropRotateGeometry::ratio(preset)) {
    // The fit starts from the stored crop rectangle, not from the whole picture, so the result
    // depends on the crop in place at the time. Preset and rectangle go into the same copy and
    // reach the modifier in one write.
    const CodableRect stored = CropRotateModifier::read(next).cropRect;
    const QRectF fitted = presetRect(*ratio, QRectF(stored.x, stored.y, stored.width, stored.height),
                                     ViewEnvironment::value(this, InspectorEnvironment::editingSourcePixelSize));
    next.parameters.setValue(QStringLiteral("cropRect"),
                             ModifierValue::makeRect({fitted.x(), fitted.y(), fitted.width(), fitted.height()}));
  }
  m_modifier.set(next);
  refresh();
}

// A delta of -1 is a quarter turn to the left and 1 a quarter turn to the right. The fine angle of
// the dial stays untouched.
void CropRotateModifierView::rotateOrientation(int delta) {
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  // The mask stores a value from 0 to 3 for any input. From 0, a left turn adds 2^64 - 1 in
  // unsigned arithmetic, whose low two bits are 3, shown as 270 degrees; from 3, a right turn
  // gives 4 and wraps to 0.
  const qint64 steps = readInt(next.parameters, QStringLiteral("orientationSteps"), 0);
  // Wrapping addition keeps the two low bits right even for a stored value at the edge of the range.
  const qint64 turned = qint64((quint64(steps) + quint64(qint64(delta))) & 3u);
  next.parameters.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(turned));
  m_modifier.set(next);
  refresh();
}

void CropRotateModifierView::toggleFlip(bool horizontal) {
  callEditingBegan(this);
  const QString key = horizontal ? QStringLiteral("flipHorizontal") : QStringLiteral("flipVertical");
  Modifier next = m_modifier.get();
  // A missing flag reads as false, so the first toggle stores true. The other axis keeps its value
  // because just one key is changed.
  next.parameters.setValue(key, ModifierValue::makeBool(!readBool(next.parameters, key, false)));
  m_modifier.set(next);
  refresh();
}

void CropRotateModifierView::resetParameters() {
  // With nothing to reset, the host is not told of an edit and no write takes place.
  if (CropRotateModifier::isIdentity(m_modifier.get())) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  const ModifierParameterBag defaults = CropRotateModifier::shared().defaultParameters();
  // Overwrites the parameters that have a default and keeps the rest of the copy, including the
  // modifier's id and any key the defaults do not name.
  for (auto it = defaults.values.cbegin(); it != defaults.values.cend(); ++it)
    next.parameters.setValue(it.key(), it.value());
  m_modifier.set(next);
  refresh();
}

void CropRotateModifierView::openCropEditor() {
  // The requester comes from the surrounding view environment. Where none is provided, the button
  // does nothing; the modifier itself is not changed here either way.
  if (const auto requester = ViewEnvironment::value(this, InspectorEnvironment::cropRotateEditRequester))
    requester(m_modifier.get().id);
}

}  // namespace vorn::inspector
