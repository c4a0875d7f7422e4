/*
 * Shows one generation parameter as a card and reports clicks on it. New inputs enter through
 * setOptions, and apply brings accessibility, child widgets, colours and layout into line with
 * them. The tile paints the card from two eased colours, while the face, a child over the whole
 * card, takes the clicks and calls back into the tile to paint the text. A click leaves through a
 * callback in the options and changes no value here: the tile shows a new value once the owner
 * passes it to setOptions.
 */
#include "generation/views/PropertyValueTile.h"

#include "design/controls/Switch.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/GenerationPropertyText.h"
#include "generation/views/PropertySymbolButton.h"
#include "model/GraphemeText.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorn {

namespace {

constexpr double kHorizontalPadding = 12.0;
constexpr double kLineSpacing = 2.0;
constexpr double kValueRowSpacing = 6.0;
constexpr double kDotSize = 6.0;
constexpr double kRemoveFrame = 34.0;
// Counted from the label's padded right edge, not from the card's edge: 12 of padding plus 26 ends
// the label 38 points in, 4 clear of the 34 point remove button.
constexpr double kRemoveClearance = 26.0;
constexpr double kSwitchTrailing = 22.0;
constexpr double kCaretSize = 8.0;

const VornTypography::Role& tileSmallRole() { return VornTypography::caption; }
const VornTypography::Role& tileValueRole() { return VornTypography::system13Semibold; }

// One outline for both the card and the face's clip, so the pressed fill ends exactly where the
// card does.
QPainterPath tileShape(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, PropertyValueTile::kCornerRadius, PropertyValueTile::kCornerRadius);
  return path;
}

// x is the dot's left edge, centreY its middle. The painter is left without a pen and with the
// dot's brush, so whatever is drawn next has to set its own.
void paintDot(QPainter& painter, double x, double centreY) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::textSecondary());
  painter.drawEllipse(QRectF(x, centreY - kDotSize / 2, kDotSize, kDotSize));
}

}  // namespace

// The face of a tile: the open button of most parameters, or the switch face of a boolean one. It paints the label,
// the value row and the pressed look; the tile paints the card behind it.
class PropertyTileFace : public QAbstractButton {
 public:
  // Runs while the tile's members are still being initialised, so it may keep the pointer but not
  // call into the tile. Tab focus means a mouse click does not move the keyboard focus here.
  explicit PropertyTileFace(PropertyValueTile* tile) : QAbstractButton(tile), m_tile(tile) {
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(rect());
    painter.setClipPath(tileShape(face));
    // Returning here skips the pressed fill: a switch tile shows no pressed look.
    if (m_tile->isSwitch()) {
      m_tile->paintSwitchFace(painter, face);
      return;
    }
    if (isDown()) painter.fillRect(face, Palette::withOpacity(Palette::surfaceStrong(), 0.65));
    m_tile->paintLabelFace(painter, face);
  }

 private:
  PropertyValueTile* m_tile;
};

// Both colours start as an invalid QColor and get their first real value from apply(false), which
// passes zero milliseconds so that a new tile does not ease in.
PropertyValueTile::PropertyValueTile(PropertyValueTileOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_face(new PropertyTileFace(this)),
      m_fill(new VornFoundation::EasedValue(this, QColor())),
      m_border(new VornFoundation::EasedValue(this, QColor())) {
  VornFoundation::installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kHeight));
  // The shape is read at the time of the click, so this one connection stays right when setOptions
  // turns a switch tile into another kind or back.
  connect(m_face, &QAbstractButton::clicked, this, [this] {
    if (isSwitch()) {
      toggle();
    } else if (m_options.onTap) {
      m_options.onTap();
    }
  });
  apply(false);
}

void PropertyValueTile::setOptions(PropertyValueTileOptions options) {
  // Has to be compared before the move below overwrites the old options.
  const bool openChanged = options.isOpen != m_options.isOpen;
  // The grid hands every tile fresh inputs whenever the panel refreshes, which is every keystroke in the prompt: a
  // tile whose drawn inputs are unchanged only takes the new callbacks and is not laid out or drawn again.
  const bool sameLook = !openChanged && options.isInvalid == m_options.isInvalid && options.field == m_options.field &&
                        options.shape == m_options.shape && options.value == m_options.value &&
                        bool(options.onRemove) == bool(m_options.onRemove) &&
                        bool(options.onToggle) == bool(m_options.onToggle);
  m_options = std::move(options);
  if (!sameLook) apply(openChanged);
}

// Reads everything from m_options, so the options must be stored first. It can be run repeatedly:
// children are made when first needed, kept while they still apply and dropped when they do not.
void PropertyValueTile::apply(bool animateOpenChange) {
  const QString slugText = slug();
  const QString label = m_options.field.label;
  VornFoundation::setAccessibility(this, QStringLiteral("generation-property-tile-") + slugText, label, displayText());
  VornFoundation::setAccessibility(
      m_face,
      (isSwitch() ? QStringLiteral("generation-property-toggle-") : QStringLiteral("generation-property-open-")) +
          slugText,
      label, displayText());
  // A disabled button emits no clicks, which is what keeps a tile with one possible value from
  // opening.
  m_face->setEnabled(!isFixed());

  if (m_options.onRemove && !m_removeButton) {
    m_removeButton = new PropertySymbolButton(QStringLiteral("xmark"), 9, Palette::textTertiary(),
                                              QSize(int(kRemoveFrame), int(kRemoveFrame)), this);
    // The callback is looked up at the click rather than captured, since setOptions can swap it
    // while the button stays.
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] {
      if (m_options.onRemove) m_options.onRemove();
    });
    m_removeButton->show();
  } else if (!m_options.onRemove && m_removeButton) {
    // Deferred, because a click on this button can lead the owner to pass new options without
    // onRemove while the button is still emitting its signal. The pointer is cleared at once so
    // that the layout and hover code stop using it.
    m_removeButton->deleteLater();
    m_removeButton = nullptr;
  }
  if (m_removeButton) {
    VornFoundation::setAccessibility(m_removeButton, QStringLiteral("generation-property-remove-") + slugText,
                                     QStringLiteral("Remove %1").arg(label));
    m_removeButton->setColor(m_hovering ? Palette::textSecondary() : Palette::textTertiary());
    // The button overlaps the face's corner and must be above it to get its clicks.
    m_removeButton->raise();
  }

  if (isSwitch() && !m_switch) {
    // The binding has a getter and an empty setter: the switch mirrors the tile's value and has no
    // way to write one. An unset or non-boolean value reads as off. Being a child of the face, it
    // moves and clips with it.
    m_switch = new VornFoundation::Input::Switch(
        {std::nullopt,
         VornFoundation::Binding<bool>(
             [this] {
               const bool* flag = m_options.value ? std::get_if<bool>(&m_options.value->value) : nullptr;
               return flag && *flag;
             },
             {}),
         QStringLiteral("generation-property-switch"), Palette::tintBlueDeep()},
        m_face);
    // Drawn only: the face takes the click and the tile reports the switch through its own element.
    m_switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves the face as the tile's single keyboard stop for the value.
    m_switch->setFocusPolicy(Qt::NoFocus);
    VornFoundation::setAccessibilityHidden(m_switch, true);
    m_switch->show();
  } else if (!isSwitch() && m_switch) {
    m_switch->deleteLater();
    m_switch = nullptr;
  }
  // The getter does not announce changes, so the switch is told to look again after new options.
  if (m_switch) m_switch->refresh();

  // Hovering, validity and value changes get zero milliseconds; a change of isOpen is the one that
  // eases.
  const int milliseconds = animateOpenChange ? VornFoundation::effectsScaledMilliseconds() : 0;
  m_fill->animateTo(fillColor(), milliseconds);
  m_border->animateTo(borderColor(), milliseconds);
  // After the children are made or dropped, because a new one has no place until this runs.
  layoutChildren();
  m_face->update();
  update();
}

QString PropertyValueTile::slug() const { return VornFoundation::accessibilitySlug(m_options.field.label); }

QString PropertyValueTile::displayText() const {
  return GenerationPropertyText::displayText(m_options.value, m_options.field, m_options.shape);
}

std::optional<QString> PropertyValueTile::unitSuffix() const {
  if (!m_options.shape.isNumber()) return std::nullopt;
  if (GenerationPropertyText::usesClock(m_options.field)) return std::nullopt;
  return GenerationPropertyText::unitSuffix(m_options.field.unit);
}

// With a default of 5, a value of 5 is unmodified and 7 is modified; without a default, even 5
// counts as modified. An unset value is unmodified in both cases. The default is dereferenced only
// after it is known to exist.
bool PropertyValueTile::isModified() const {
  return m_options.value && (!m_options.field.defaultValue || !(*m_options.value == *m_options.field.defaultValue));
}

bool PropertyValueTile::isFixed() const { return m_options.shape.kind() == GenerationPropertyShape::Kind::fixed; }

bool PropertyValueTile::isSwitch() const { return m_options.shape.kind() == GenerationPropertyShape::Kind::toggle; }

// A seed text of 9 characters keeps the value type and one of 10 drops to the small type. An unset
// seed is not measured at all.
bool PropertyValueTile::usesSmallValueFont() const {
  if (m_options.shape.kind() == GenerationPropertyShape::Kind::longText) return true;
  return m_options.shape.kind() == GenerationPropertyShape::Kind::seed && m_options.value &&
         userPerceivedCharacterCount(displayText()) >= 10;
}

// On a switch, unset looks like off, in the secondary colour. On other tiles an unset value is
// told apart by the blue tint.
QColor PropertyValueTile::displayTextColor() const {
  if (isSwitch()) {
    const bool* flag = m_options.value ? std::get_if<bool>(&m_options.value->value) : nullptr;
    return flag && *flag ? Palette::textPrimary() : Palette::textSecondary();
  }
  return m_options.value ? Palette::textPrimary() : Palette::tintBlue();
}

// The order is the priority: a fixed tile ignores both opening and hovering, and an open tile
// keeps its open fill under the pointer.
QColor PropertyValueTile::fillColor() const {
  if (isFixed()) return Palette::surface();
  if (m_options.isOpen) return Palette::surfaceStrong();
  if (m_hovering) return Palette::surfaceHighlight();
  return Palette::surfaceRaised();
}

// Invalid wins over open. The resting border is the open border's colour at zero opacity rather
// than a plain transparent one, so easing between the two changes the opacity and not the hue.
QColor PropertyValueTile::borderColor() const {
  if (m_options.isInvalid) return Palette::danger();
  if (m_options.isOpen) return Palette::textSecondary();
  return Palette::withOpacity(Palette::textSecondary(), 0.0);
}

// These read the running ease, whereas fillColor and borderColor give its target; painting has to
// use these or the ease would not be seen.
QColor PropertyValueTile::drawnFillColor() const { return m_fill->value().value<QColor>(); }
QColor PropertyValueTile::drawnBorderColor() const { return m_border->value().value<QColor>(); }

// On becomes off, off becomes on, and unset or non-boolean becomes on. m_options.value stays as it
// was until the owner answers through setOptions.
void PropertyValueTile::toggle() {
  if (!m_options.onToggle) return;
  const bool* flag = m_options.value ? std::get_if<bool>(&m_options.value->value) : nullptr;
  m_options.onToggle(flag ? !*flag : true);
}

void PropertyValueTile::setHovering(bool hovering) {
  if (hovering == m_hovering) return;
  m_hovering = hovering;
  // Hover shows at once, and the jump also ends a fill ease that is still running. The border does
  // not depend on hovering, so its ease goes on.
  m_fill->jumpTo(fillColor());
  if (m_removeButton) m_removeButton->setColor(hovering ? Palette::textSecondary() : Palette::textTertiary());
  update();
}

QSize PropertyValueTile::sizeHint() const { return QSize(160, int(kHeight)); }
QSize PropertyValueTile::minimumSizeHint() const { return QSize(80, int(kHeight)); }

// Serves both a resize and a change of children. The face fills the tile, so the switch, though a
// child of the face, can be placed in the tile's coordinates. In a tile 160 wide the remove button
// starts at 126.
void PropertyValueTile::layoutChildren() {
  m_face->setGeometry(rect());
  if (m_removeButton) m_removeButton->move(width() - int(kRemoveFrame), 0);
  if (m_switch) {
    const QSize size = m_switch->sizeHint();
    m_switch->setGeometry(width() - int(kSwitchTrailing) - size.width(), (height() - size.height()) / 2, size.width(),
                          size.height());
  }
}

void PropertyValueTile::resizeEvent(QResizeEvent*) { layoutChildren(); }

// Qt counts child widgets as part of the tile for enter and leave, so moving onto the face or the
// remove button does not end the hover.
void PropertyValueTile::enterEvent(QEnterEvent*) { setHovering(true); }
void PropertyValueTile::leaveEvent(QEvent*) { setHovering(false); }

void PropertyValueTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(drawnFillColor());
  painter.drawPath(tileShape(bounds));
  const QColor border = drawnBorderColor();
  if (border.alpha() > 0) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, 1.0));
    // A stroke is centred on its path. Moving a 1 point line in by 0.5 keeps it whole inside the
    // widget, and the radius shrinks by the same 0.5 to stay parallel to the card's corner.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
  }
}

void PropertyValueTile::paintLabelFace(QPainter& painter, const QRectF& face) const {
  const QFont labelFont = tileSmallRole().font();
  const QFont valueFont = usesSmallValueFont() ? tileSmallRole().font() : tileValueRole().font();
  const QFontMetricsF labelMetrics(labelFont);
  const QFontMetricsF valueMetrics(valueFont);
  const QFontMetricsF smallMetrics(tileSmallRole().font());
  const double rowHeight = std::max(valueMetrics.height(), kDotSize);
  // Centres the label and value row as one block. With a label line of 14 and a row of 16 in a
  // face 58 high, top is (58 - 14 - 2 - 16) / 2 = 13.
  const double top = face.top() + (face.height() - labelMetrics.height() - kLineSpacing - rowHeight) / 2;
  const double left = face.left() + kHorizontalPadding;
  const double right = face.right() - kHorizontalPadding;

  // The label line alone gives way to the remove button; the value row keeps its full width.
  const double labelRight = right - (m_options.onRemove ? kRemoveClearance : 0.0);
  painter.setFont(labelFont);
  painter.setPen(Palette::textSecondary());
  painter.drawText(QRectF(left, top, std::max(labelRight - left, 0.0), labelMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   labelMetrics.elidedText(m_options.field.label, Qt::ElideRight, std::max(labelRight - left, 0.0)));

  const double rowTop = top + labelMetrics.height() + kLineSpacing;
  const double rowCentre = rowTop + rowHeight / 2;
  const QSizeF caret = VornIcon::boxSize(kCaretSize);
  const double caretLeft = right - caret.width();
  // The flexible space keeps at least 4 points before the caret.
  const double rowRight = showsCaret() ? caretLeft - 4.0 : right;
  const std::optional<QString> suffix = unitSuffix();
  // Room for the unit and the dot is set aside before the value is elided, so a long value loses
  // characters instead of pushing them into the caret. A unit 10 wide plus the dot takes 6 + 10 +
  // 6 + 6 = 28 points.
  double reserved = 0;
  if (suffix) reserved += kValueRowSpacing + smallMetrics.horizontalAdvance(*suffix);
  if (isModified()) reserved += kValueRowSpacing + kDotSize;
  const double textWidth = std::max(rowRight - left - reserved, 0.0);
  const QString shown = valueMetrics.elidedText(displayText(), Qt::ElideRight, textWidth);
  double x = left;
  painter.setFont(valueFont);
  painter.setPen(displayTextColor());
  // Measured after eliding, since the unit and dot follow the text as drawn. The extra point in
  // the rectangle leaves room for rounding.
  const double shownWidth = valueMetrics.horizontalAdvance(shown);
  painter.drawText(QRectF(x, rowTop, shownWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
  x += shownWidth;
  if (suffix) {
    x += kValueRowSpacing;
    painter.setFont(tileSmallRole().font());
    painter.setPen(Palette::textTertiary());
    const double suffixWidth = smallMetrics.horizontalAdvance(*suffix);
    painter.drawText(QRectF(x, rowTop, suffixWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, *suffix);
    x += suffixWidth;
  }
  // x now stands at the end of the unit, or of the value when there is no unit.
  if (isModified()) paintDot(painter, x + kValueRowSpacing, rowCentre);
  if (showsCaret()) {
    VornIcon(QStringLiteral("chevron.up.chevron.down"), kCaretSize, Palette::textSecondary())
        .paint(painter, QPointF(caretLeft + caret.width() / 2, rowCentre));
  }
}

void PropertyValueTile::paintSwitchFace(QPainter& painter, const QRectF& face) const {
  const QFont labelFont = tileSmallRole().font();
  const QFont valueFont = tileValueRole().font();
  const QFontMetricsF labelMetrics(labelFont);
  const QFontMetricsF valueMetrics(valueFont);
  const double rowHeight = std::max(valueMetrics.height(), kDotSize);
  const double top = face.top() + (face.height() - labelMetrics.height() - kLineSpacing - rowHeight) / 2;
  const double left = face.left() + kHorizontalPadding;
  // The switch, with its trailing space, and at least 8 points before it.
  const double switchLeft = m_switch ? m_switch->geometry().left() : face.right() - kSwitchTrailing;
  const double right = switchLeft - 8.0;
  const double width = std::max(right - left, 0.0);

  painter.setFont(labelFont);
  painter.setPen(Palette::textSecondary());
  painter.drawText(QRectF(left, top, width, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   labelMetrics.elidedText(m_options.field.label, Qt::ElideRight, width));
  const double rowTop = top + labelMetrics.height() + kLineSpacing;
  // The dot's room comes off the value row, not the label. No unit is reserved because a toggle
  // shape is not a number.
  const double reserved = isModified() ? kValueRowSpacing + kDotSize : 0.0;
  const QString shown = valueMetrics.elidedText(displayText(), Qt::ElideRight, std::max(width - reserved, 0.0));
  const double shownWidth = valueMetrics.horizontalAdvance(shown);
  painter.setFont(valueFont);
  painter.setPen(displayTextColor());
  painter.drawText(QRectF(left, rowTop, shownWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (isModified()) paintDot(painter, left + shownWidth + kValueRowSpacing, rowTop + rowHeight / 2);
}

}  // namespace vorn
