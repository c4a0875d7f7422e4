#pragma once

#include "generation/GenerationPropertyShape.h"
#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace vorn {

namespace VornFoundation {
class EasedValue;
namespace Input {
class Switch;
}
}  // namespace VornFoundation

class PropertySymbolButton;

// Fields of a PropertyValueTile, in order. Callers fill every field.
struct PropertyValueTileOptions {
  CanonicalField field;
  GenerationPropertyShape shape = GenerationPropertyShape::LongText{};
  std::optional<GenerationPropertyValue> value;  // absent: unset, shown as "Auto"
  bool isOpen = false;                           // the parameter's editor is open
  bool isInvalid = false;                        // red border
  std::function<void()> onTap;                   // a click on a tile that is not a switch
  std::function<void()> onRemove;                // empty: the parameter cannot be removed (no remove button)
  std::function<void(bool)> onToggle;            // a click on a switch tile, with the new value; empty: none
};

// One parameter of an open generation draft on a dark rounded card 58 points high: its label above its value.
// Most tiles are buttons that open the parameter's editor; a boolean parameter's tile is a switch face that flips
// the value in place; a parameter with one possible value sits on a darker fill without a caret and does not open;
// a removable parameter has a remove button in its top-right corner. The property tile grid makes one per field and
// decides what the callbacks do; the tile keeps nothing but its hover state. Main thread.
//
// Identifiers, after the slug of the field's label: "generation-property-tile-" (the tile, labelled with the field's
// label, its display text as its value), "generation-property-open-" (the face button), "generation-property-toggle-"
// (the switch face) and "generation-property-remove-".
class PropertyValueTile : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyValueTile(PropertyValueTileOptions options, QWidget* parent = nullptr);

  static constexpr double kHeight = 58.0;
  static constexpr double kCornerRadius = 8.0;

  const PropertyValueTileOptions& options() const { return m_options; }
  // Takes new inputs; a change of `isOpen` eases the fill and border, any other change shows at once.
  void setOptions(PropertyValueTileOptions options);

  QString slug() const;
  QString displayText() const;
  // The unit after a number ("s", "fps"); nothing for other shapes, for no unit, and for the clock form.
  std::optional<QString> unitSuffix() const;
  // A value is set and differs from the field's default (or the field has none).
  bool isModified() const;
  bool isFixed() const;
  bool isSwitch() const;
  bool showsCaret() const { return !isFixed(); }
  bool isHovering() const { return m_hovering; }
  // The display text in the small type (long text, or a seed of ten or more characters) instead of the value type.
  bool usesSmallValueFont() const;
  QColor displayTextColor() const;
  // The colours the tile settles on for its current state.
  QColor fillColor() const;
  QColor borderColor() const;
  // What the tile draws now (mid-ease while the editor opens or closes).
  QColor drawnFillColor() const;
  QColor drawnBorderColor() const;

  // The face: the open button, or the switch face of a boolean parameter.
  QAbstractButton* face() const { return m_face; }
  PropertySymbolButton* removeButton() const { return m_removeButton; }
  // The switch drawn on a boolean tile (display only: the face takes the clicks); null on other tiles.
  VornFoundation::Input::Switch* switchControl() const { return m_switch; }

  // The switch face's action: onToggle with the negation of a boolean value, or with true for an unset or
  // non-boolean value.
  void toggle();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class PropertyTileFace;

  void apply(bool animateOpenChange);
  void setHovering(bool hovering);
  void layoutChildren();
  void paintLabelFace(QPainter& painter, const QRectF& face) const;
  void paintSwitchFace(QPainter& painter, const QRectF& face) const;

  PropertyValueTileOptions m_options;
  bool m_hovering = false;
  QAbstractButton* m_face = nullptr;
  PropertySymbolButton* m_removeButton = nullptr;
  VornFoundation::Input::Switch* m_switch = nullptr;
  VornFoundation::EasedValue* m_fill;
  VornFoundation::EasedValue* m_border;
};

}  // namespace vorn
