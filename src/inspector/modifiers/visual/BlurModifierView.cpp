/*
 * Draws the selectable tiles of the blur editor and wires the editor's controls to one bound
 * modifier. A user change copies the current modifier, sets the changed keys, stores the copy
 * through the binding and then calls refresh(), which pulls the state back into the tiles,
 * sliders, pad and Reset button. The blur type decides which of the two optional sections is
 * shown, and m_shownType remembers the last choice so that a section is switched only when the
 * type changes. The defaults appear in the constructor, isModified() and reset(), and must stay
 * equal in all three.
 */
#include "inspector/modifiers/visual/BlurModifierView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PositionPad.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/ModifierParameterReading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vorn::inspector {

using VornFoundation::Binding;
using VornFoundation::HapticFeedback;
namespace Property = VornFoundation::Property;
using BlurType = BlurModifier::BlurType;
using namespace VisualEditorStyle;

namespace {

// The order here is the left-to-right order of the tiles, since the constructor uses the list
// index as the grid column.
const QList<BlurType> kBlurTypes = {BlurType::gaussian, BlurType::box, BlurType::motion, BlurType::zoom};

}  // namespace

// MARK: - Tile

BlurTypeTile::BlurTypeTile(BlurType type, QWidget* parent) : QAbstractButton(parent), m_type(type) {
  // The tile takes focus by Tab but not by click, so picking a type with the mouse leaves keyboard
  // focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(46);
  setAttribute(Qt::WA_Hover);
  const QString name = BlurModifier::displayName(type);
  setText(name);
  setToolTip(name + QStringLiteral(" blur"));
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-blur-type-") + BlurModifier::toString(type),
                                   name + QStringLiteral(" blur"));
}

// refresh() calls this on every tile after each edit, so an unchanged state returns before the
// eased look is touched.
void BlurTypeTile::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  m_selectLook.set(selected);
}

void BlurTypeTile::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  m_hoverLook.set(true);
  QAbstractButton::enterEvent(event);
}

void BlurTypeTile::leaveEvent(QEvent* event) {
  m_hovered = false;
  m_hoverLook.set(false);
  QAbstractButton::leaveEvent(event);
}

// Sizes derive from the shorter side of the rectangle, so a wide tile does not stretch the round
// and square glyphs. With the 24 high band that paintEvent() passes, m is 24 as long as the band
// is at least that wide. The save and restore pair keeps pen, brush and render hint changes away
// from the caller.
void BlurTypeTile::paintGlyph(QPainter& painter, BlurType type, const QRectF& rect, const QColor& tint) {
  const QPointF c = rect.center();
  const double w = rect.width();
  const double m = std::min(rect.width(), rect.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (type) {
    case BlurType::gaussian: {
      // For m = 24 the radius is 11.04, so the disc spans about 22 of the 24 units. The last stop
      // is fully transparent, which leaves no visible rim.
      const double r = 0.46 * m;
      QRadialGradient gradient(c, r);
      gradient.setColorAt(0, Palette::withOpacity(tint, 0.95));
      gradient.setColorAt(0.55, Palette::withOpacity(tint, 0.30));
      gradient.setColorAt(1, Palette::withOpacity(tint, 0.0));
      painter.setPen(Qt::NoPen);
      painter.setBrush(gradient);
      painter.drawEllipse(c, r, r);
      break;
    }
    case BlurType::box: {
      const double side = 0.6 * m;
      const QRectF square(c.x() - side / 2, c.y() - side / 2, side, side);
      painter.setBrush(Qt::NoBrush);
      // The same square is stroked twice: first wide and faint, then narrow and strong. The 4.5
      // pen reaches 1.25 beyond the 2 pen on each side, and that margin reads as a soft halo.
      // Swapping the order would lay the faint stroke over the sharp one.
      painter.setPen(QPen(Palette::withOpacity(tint, 0.22), 4.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
      painter.drawRoundedRect(square, 2, 2);
      painter.setPen(QPen(Palette::withOpacity(tint, 0.90), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
      painter.drawRoundedRect(square, 2, 2);
      break;
    }
    case BlurType::motion: {
      // Three lines sit 5 units apart around the centre. The middle one is thicker and stronger,
      // and each fades to nothing at both ends.
      for (int line = -1; line <= 1; ++line) {
        const bool middle = line == 0;
        const double y = c.y() + 5 * line;
        const QPointF from(rect.left() + 0.09 * w, y);
        const QPointF to(rect.left() + 0.91 * w, y);
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, Palette::withOpacity(tint, 0));
        gradient.setColorAt(0.5, Palette::withOpacity(tint, middle ? 0.95 : 0.55));
        gradient.setColorAt(1, Palette::withOpacity(tint, 0));
        painter.setPen(QPen(QBrush(gradient), middle ? 2.4 : 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
      }
      break;
    }
    case BlurType::zoom: {
      // Eight rays stand 45 degrees apart; k = 2 gives pi / 2, which points straight up because
      // the sine is negated.
      for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4;
        // y grows downward, so a positive angle is measured clockwise on screen; the rays are symmetric anyway.
        const QPointF direction(std::cos(angle), -std::sin(angle));
        const QPointF inner = c + direction * (0.12 * m);
        // For m = 24 a ray runs from 2.88 to 13.44 units off the centre. Half the band is 12, so
        // the vertical rays reach 1.44 past it, plus their round caps; paintEvent() leaves a gap
        // of 4 before the name.
        const QPointF outer = c + direction * (0.56 * m);
        QLinearGradient gradient(inner, outer);
        // The gradient runs along the ray itself, so it must be built from the same two points as
        // the line. The ray is clear near the centre and strongest at its outer end.
        gradient.setColorAt(0, Palette::withOpacity(tint, 0));
        gradient.setColorAt(1, Palette::withOpacity(tint, 0.9));
        painter.setPen(QPen(QBrush(gradient), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(inner, outer);
      }
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::withOpacity(tint, 0.9));
      painter.drawEllipse(c, 1.6, 1.6);
      break;
    }
  }
  painter.restore();
}

void BlurTypeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The opacity is set before anything is drawn, so fill, glyph, name and border all dim together
  // while the tile is pressed.
  painter.setOpacity(isDown() ? 0.76 : 1.0);
  const QRectF bounds(0, 0, width(), height());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 8, 8);
  painter.fillPath(shape, Palette::withOpacity(surface(), 0.9));

  // The level is a fraction and not a flag: ink, border colour and border width below all follow
  // it, so they change in step during the transition.
  const double selection = m_selectLook.level();
  const QColor ink = blend(secondaryText(), primaryText(), selection);
  const QRectF content = bounds.adjusted(2, 2, -2, -2);
  QFont font = smallBoldFont();
  QFontMetricsF metrics(font);
  const double textHeight = metrics.height();
  // The stack is the glyph band of 24, a gap of 4 and one text line, centred in the content. In a
  // 46 high tile the content is 42 high, so a text height of 12 gives a stack of 40 and a top of 2
  // + 1 = 3.
  const double stack = 24 + 4 + textHeight;
  const double top = content.top() + (content.height() - stack) / 2;
  paintGlyph(painter, m_type, QRectF(content.left(), top, content.width(), 24), ink);
  const QString name = text();
  if (metrics.horizontalAdvance(name) > content.width()) {
    // A name that is too wide shrinks to fit, but not below 70 percent. Content 40 against a name
    // of 50 scales by 0.8; content 30 would need 0.6 and gets 0.7, and the rest is elided below.
    font.setPointSizeF(font.pointSizeF() * std::max(0.7, content.width() / metrics.horizontalAdvance(name)));
    // The metrics must be rebuilt for the smaller font, or the eliding would measure the old size
    // and cut too early. textHeight keeps its first value, so names of different lengths stay on
    // one line across the tiles.
    metrics = QFontMetricsF(font);
  }
  painter.setFont(font);
  painter.setPen(ink);
  const QRectF textRect(content.left(), top + 28, content.width(), textHeight);
  painter.drawText(textRect, Qt::AlignCenter, metrics.elidedText(name, Qt::ElideRight, content.width()));

  painter.setBrush(Qt::NoBrush);
  // The border grows from 0.75 to 1.5 with the selection.
  const double lineWidth = 0.75 + 0.75 * selection;
  const QColor resting = Palette::withOpacity(border(), m_hoverLook.mix(0.5, 0.9));
  painter.setPen(QPen(blend(resting, rose(), selection), lineWidth));
  // A stroke is centred on its path, so the path moves in by half the width to keep the border
  // inside the widget. The corner radius shrinks by the same amount, at full selection to 7.25, so
  // the outer edge still follows the fill's radius of 8.
  const double half = lineWidth / 2;
  painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), 8 - half, 8 - half);
}

// MARK: - Editor

BlurModifierView::BlurModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-blur"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Type"), labelFont(), secondaryText(), this));
  header->addStretch(1);
  m_typeName = makeLabel(QString(), smallFont(), blue(), this);
  m_typeName->setObjectName(QStringLiteral("inspector-blur-type-name"));
  header->addWidget(m_typeName);
  column->addLayout(header);

  auto* grid = new QWidget(this);
  VornFoundation::setAccessibility(grid, QStringLiteral("inspector-blur-type-grid"), QStringLiteral("Blur type"));
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(4);
  for (qsizetype i = 0; i < kBlurTypes.size(); ++i) {
    auto* tile = new BlurTypeTile(kBlurTypes[i], grid);
    // The type is captured by value, because the handler runs long after the loop index is gone.
    connect(tile, &QAbstractButton::clicked, this, [this, type = kBlurTypes[i]] { select(type); });
    gridLayout->addWidget(tile, 0, int(i));
    gridLayout->setColumnStretch(int(i), 1);
    m_tiles.append(tile);
  }
  column->addWidget(grid);

  Property::GradientTrackSliderOptions radius;
  radius.label = QStringLiteral("Radius");
  // The fallback 5 serves a modifier without a stored radius and equals the default value below,
  // so a missing key and a reset slider show the same number.
  radius.value = numberBinding(QStringLiteral("radius"), 5);
  radius.lower = 0;
  radius.upper = 50;
  radius.gradient = {{0.0, surface()}, {0.5, Palette::withOpacity(blue(), 0.54)}, {1.0, blue()}};
  radius.step = 0.5;
  radius.defaultValue = 5;
  radius.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  radius.decimals = 0;
  radius.formatValue = [](double value) { return formattedDouble(QStringLiteral("%.1f px"), value); };
  radius.commitsContinuously = true;
  radius.density = Property::PropertySliderDensity::modifierCompact;
  radius.leadingEndpointLabel = QStringLiteral("Sharp");
  radius.trailingEndpointLabel = QStringLiteral("Soft");
  radius.accessibilityIdentifier = QStringLiteral("inspector-modifier-blur-radius");
  radius.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  radius.detentValue = std::nullopt;
  m_radius = new Property::GradientTrackSlider(std::move(radius), this);
  column->addWidget(m_radius);

  // The angle has its own section so that it can be shown for motion blur alone. The stored angle
  // stays in the modifier while the section is hidden.
  m_angleSection = new FadingSection(this);
  auto* angleLayout = new QVBoxLayout(m_angleSection);
  angleLayout->setContentsMargins(0, 0, 0, 0);
  Property::PropertySliderOptions angle;
  angle.label = QStringLiteral("Angle");
  angle.value = numberBinding(QStringLiteral("angle"), 0);
  angle.lower = -180;
  angle.upper = 180;
  angle.step = 1;
  angle.defaultValue = 0;
  angle.lowerBoundLabel = QStringLiteral("\u2212180°");
  angle.upperBoundLabel = QStringLiteral("+180°");
  angle.trackStyle = Property::PropertySliderTrackStyle::centered;
  angle.decimals = 0;
  angle.format = [](double value) { return formattedDouble(QStringLiteral("%.0f°"), value); };
  angle.commitsContinuously = true;
  angle.density = Property::PropertySliderDensity::modifierCompact;
  angle.layout = Property::PropertySliderLayout::automatic;
  angle.accessibilityIdentifier = QStringLiteral("inspector-blur-angle");
  m_angle = new Property::PropertySlider(std::move(angle), m_angleSection);
  angleLayout->addWidget(m_angle);
  column->addWidget(m_angleSection);

  m_centreSection = new FadingSection(this);
  auto* centreLayout = new QVBoxLayout(m_centreSection);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centreLayout->setSpacing(2);
  centreLayout->addWidget(makeLabel(QStringLiteral("Center"), labelFont(), secondaryText(), m_centreSection));
  Property::PositionPadOptions pad;
  // Each axis has its own binding and is stored under its own key, with 0.5 as the middle of the 0
  // to 1 range.
  pad.x = numberBinding(QStringLiteral("centerX"), 0.5);
  pad.y = numberBinding(QStringLiteral("centerY"), 0.5);
  pad.lower = 0;
  pad.upper = 1;
  pad.defaultX = 0.5;
  pad.defaultY = 0.5;
  pad.onEditingChanged = [](bool) {};
  pad.commitsContinuously = true;
  pad.accessibilityIdentifier = QStringLiteral("inspector-blur-center-pad");
  m_centre = new Property::PositionPad(std::move(pad), m_centreSection);
  m_centre->setFixedHeight(96);
  centreLayout->addWidget(m_centre);
  column->addWidget(m_centreSection);

  column->addSpacing(4);
  column->addWidget(makeDivider(0.34, this));

  m_reset = new ModifierInlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset"), blue(),
                                     QStringLiteral("inspector-blur-reset"), this);
  connect(m_reset, &QAbstractButton::clicked, this, &BlurModifierView::reset);
  column->addWidget(m_reset);
  column->addStretch(1);

  // The sections are set here directly because applyTypeControls() acts only on a change of type.
  // For a modifier that starts as gaussian, m_shownType already matches and neither section would
  // get its initial state.
  m_shownType = currentType();
  m_angleSection->setShown(m_shownType == BlurType::motion);
  m_centreSection->setShown(m_shownType == BlurType::zoom);
  // This must come last: refresh() uses the type name label, both sliders, the pad and the Reset
  // button without null checks.
  refresh();
}

// The getter reads the modifier anew on each call, so a control picks up outside changes at its
// next refresh. The setter replaces the whole modifier with a copy in which one key differs, which
// preserves the other parameters. Both lambdas capture this, so the binding must not be used after
// the view is gone.
Binding<double> BlurModifierView::numberBinding(const QString& key, double fallback) {
  return Binding<double>([this, key, fallback] { return readDouble(m_modifier.get().parameters, key, fallback); },
                         [this, key](const double& value) {
                           Modifier next = m_modifier.get();
                           next.parameters.setValue(key, ModifierValue::makeDouble(value));
                           m_modifier.set(next);
                           refresh();
                         });
}

BlurType BlurModifierView::currentType() const { return BlurModifier::read(m_modifier.get()).type; }

// Angle and centre count even while their sections are hidden: a gaussian blur with a stored angle
// of 30 is still modified, and Reset stays available. The tolerance of 0.0001 absorbs rounding and
// lies far below one radius step of 0.5.
bool BlurModifierView::isModified() const {
  const ModifierParameterBag& bag = m_modifier.get().parameters;
  return currentType() != BlurType::gaussian || std::abs(readDouble(bag, QStringLiteral("radius"), 5) - 5) > 0.0001 ||
         std::abs(readDouble(bag, QStringLiteral("angle"), 0)) > 0.0001 ||
         std::abs(readDouble(bag, QStringLiteral("centerX"), 0.5) - 0.5) > 0.0001 ||
         std::abs(readDouble(bag, QStringLiteral("centerY"), 0.5) - 0.5) > 0.0001;
}

// Defined here and not in the header, where the button class is only forward declared and could
// not be converted to its base.
QAbstractButton* BlurModifierView::resetButton() const { return m_reset; }

QString BlurModifierView::typeName() const { return m_typeName->text(); }

void BlurModifierView::applyTypeControls() {
  const BlurType type = currentType();
  Property::GradientTrackSliderOptions radius = m_radius->options();
  const QString label = type == BlurType::zoom ? QStringLiteral("Amount") : QStringLiteral("Radius");
  // Options are replaced only when the label differs, since this also runs for every value written
  // during a drag.
  if (radius.label != label) {
    radius.label = label;
    m_radius->setOptions(std::move(radius));
  }
  if (type != m_shownType) {
    m_shownType = type;
    m_angleSection->setShown(type == BlurType::motion);
    m_centreSection->setShown(type == BlurType::zoom);
  }
}

// This only reads the modifier and never writes it, so the setters can call it without starting
// another edit.
void BlurModifierView::refresh() {
  const BlurType type = currentType();
  m_typeName->setText(BlurModifier::displayName(type));
  for (auto* tile : m_tiles) tile->setSelected(tile->type() == type);
  applyTypeControls();
  m_radius->refresh();
  m_angle->refresh();
  m_centre->refresh();
  m_reset->setEnabled(isModified());
  m_reset->update();
}

// A click on the current type ends here, with no edit and no haptic. Only the type key changes, so
// an angle set for motion is still there after a detour through zoom.
void BlurModifierView::select(BlurType type) {
  if (type == currentType()) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("type"), ModifierValue::makeString(BlurModifier::toString(type)));
  m_modifier.set(next);
  callEditingEnded(this);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

// The defaults are written out instead of removing the keys, and a single set() applies all five
// at once. If a number here differed from the one in isModified(), the button would stay enabled
// after a reset.
void BlurModifierView::reset() {
  if (!isModified()) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("type"), ModifierValue::makeString(QStringLiteral("gaussian")));
  next.parameters.setValue(QStringLiteral("radius"), ModifierValue::makeDouble(5));
  next.parameters.setValue(QStringLiteral("angle"), ModifierValue::makeDouble(0));
  next.parameters.setValue(QStringLiteral("centerX"), ModifierValue::makeDouble(0.5));
  next.parameters.setValue(QStringLiteral("centerY"), ModifierValue::makeDouble(0.5));
  m_modifier.set(next);
  callEditingEnded(this);
  refresh();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
}

}  // namespace vorn::inspector
