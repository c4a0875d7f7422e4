#pragma once

#include "design/foundation/ControlConventions.h"
#include "generation/views/GenerationPromptMenuID.h"
#include "model/CanonicalField.h"
#include "model/GenerationPropertyValue.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorn {

class PropertyValueTile;

// Fields of a PropertyTileGrid, in order. Callers fill every field.
struct PropertyTileGridOptions {
  QList<CanonicalField> fields;                   // the parameters to show, in display order
  QMap<QString, GenerationPropertyValue> values;  // the draft's values; a key without one shows "Auto"
  // The panel's open popup; the grid reads and writes only its propertyEditor case.
  VornFoundation::Binding<std::optional<GenerationPromptMenuID>> activeMenuID;
  std::function<void(const QString& key, const GenerationPropertyValue& value)> onChange;  // from switch tiles
  std::function<void(const QString& key)> onSetAuto;  // carried for the caller; nothing here calls it
  std::function<void(const QString& key)> onRemove;   // removes an optional parameter from the draft
};

// The active parameters of an open generation draft as tiles, two to a row, a long text on a row of its own, or
// "No active properties" when there are none. A click on a tile opens that parameter's editor (the panel's popup
// becomes propertyEditor(key), closing any other) and a second click closes it; a switch tile flips its value
// instead; removing the parameter whose editor is open also closes the editor. The grid keeps nothing between
// refreshes: the open editor lives in the caller's binding, and the panel places its popup at tileFor(key).
// Identifier "generation-property-tiles", labelled "Properties"; the empty state is "generation-properties-empty".
// Main thread.
class PropertyTileGrid : public QWidget {
  Q_OBJECT

 public:
  struct Row {
    QString id;  // the keys of its fields joined with "+"
    QList<CanonicalField> fields;

    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit PropertyTileGrid(PropertyTileGridOptions options, QWidget* parent = nullptr);

  static constexpr double kSpacing = 8.0;

  // Fields laid into rows: pairs in order, a long-text field alone on a new row (so a field waiting for a partner
  // before it stays alone too), a single last field alone.
  static QList<Row> rows(const QList<CanonicalField>& fields);

  const PropertyTileGridOptions& options() const { return m_options; }
  void setOptions(PropertyTileGridOptions options);
  // Re-reads the open popup from the binding.
  void refresh();

  // The rows shown now, and the tile of a parameter (null when it is not shown).
  const QList<Row>& shownRows() const { return m_rows; }
  PropertyValueTile* tileFor(const QString& key) const { return m_tiles.value(key, nullptr); }
  // The frame of a parameter's tile in `space`'s coordinates, where the panel anchors the parameter's editor; an
  // empty rectangle when the tile is not shown.
  QRect anchorFrame(const QString& key, const QWidget* space) const;
  QWidget* emptyState() const { return m_emptyState; }

 private:
  void rebuild();
  void toggleEditor(const QString& key);
  void removeField(const QString& key);
  void setOpenEditorIfShown(const std::optional<GenerationPromptMenuID>& menu);
  bool isEditorOpen(const QString& key) const;
  void updateTile(PropertyValueTile* tile, const CanonicalField& field);

  PropertyTileGridOptions m_options;
  QVBoxLayout* m_layout;
  QWidget* m_emptyState = nullptr;
  QList<Row> m_rows;
  QList<QWidget*> m_rowWidgets;
  QHash<QString, PropertyValueTile*> m_tiles;
};

}  // namespace vorn
