#pragma once

#include "generation/GenerationPropertyShape.h"

#include <QAbstractButton>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

// The column description of a chip grid: as many cells of `cellWidth` as fit the width, `spacing` apart across and
// down. The property editor asks for 78-point option cells and 71-point ratio cells, 6 points apart.
struct PropertyChipColumns {
  double cellWidth = 78.0;
  double spacing = 6.0;
};

// Fields of PropertyOptionChips, in order. Callers fill every field.
struct PropertyOptionChipsOptions {
  QList<QString> options;                        // chip texts in order; each is also the chip's identity
  std::optional<QString> selected;               // the option shown as selected
  QString slug;                                  // the editor's slug, inside the identifiers
  std::optional<QString> unit;                   // appended to every chip's visible text without a separator
  std::function<void(const QString&)> onSelect;  // the clicked option, without the unit
  PropertyChipColumns columns;
};

// Fields of PropertyRatioChips, in order. Callers fill every field.
struct PropertyRatioChipsOptions {
  QList<GenerationRatioOption> ratios;
  std::optional<QString> selected;  // the raw text of the ratio shown as selected
  QString slug;
  std::function<void(const QString&)> onSelect;  // the clicked ratio's raw text
  PropertyChipColumns columns = {71.0, 6.0};
};

// One chip of the property editor's grids: a fixed-size button on a rounded ground (radius 5), raised and outlined
// while selected. Reports its selection as its checked state; a click never changes it (the grid's input does).
class PropertyChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PropertyChip(QWidget* parent = nullptr);

  // A ratio chip draws the ratio's outline above its text.
  void setRatio(std::optional<GenerationRatioOption> ratio);
  void setSelected(bool selected);
  bool isSelected() const { return isChecked(); }
  void setCellSize(QSizeF size);

  QSize sizeHint() const override;

 protected:
  void nextCheckState() override {}
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<GenerationRatioOption> m_ratio;
  QSizeF m_cellSize{78, 34};
};

// The option chips of the property editor: one text chip per option (option lists and short lists of numbers), the
// selected one raised. Stateless: it shows `selected` and reports clicks. Identifiers
// "generation-property-option-<slug>-<slug of the option>". Main thread.
class PropertyOptionChips : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyOptionChips(PropertyOptionChipsOptions options, QWidget* parent = nullptr);

  static constexpr double kChipHeight = 34.0;

  const PropertyOptionChipsOptions& options() const { return m_options; }
  void setOptions(PropertyOptionChipsOptions options);
  const QList<PropertyChip*>& chips() const { return m_chips; }

 private:
  void rebuild();

  PropertyOptionChipsOptions m_options;
  QList<PropertyChip*> m_chips;
};

// The aspect-ratio chips of the property editor: per ratio a chip with the ratio's outline above its text.
// Identifiers "generation-property-ratio-<slug>-<slug of the raw text>", labelled with the raw text. Main thread.
class PropertyRatioChips : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyRatioChips(PropertyRatioChipsOptions options, QWidget* parent = nullptr);

  static constexpr double kChipHeight = 52.0;

  // The outline of a ratio fitted into a 26-point square: the longer side 26, the shorter in proportion, each side
  // rounded (halves away from zero) and at least 4; a side that does not compute (a zero or infinite ratio) is 4.
  static QSizeF glyphSize(double width, double height);

  const PropertyRatioChipsOptions& options() const { return m_options; }
  void setOptions(PropertyRatioChipsOptions options);
  const QList<PropertyChip*>& chips() const { return m_chips; }

 private:
  void rebuild();

  PropertyRatioChipsOptions m_options;
  QList<PropertyChip*> m_chips;
};

}  // namespace vorn
