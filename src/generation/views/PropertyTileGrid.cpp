#include "generation/views/PropertyTileGrid.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/GenerationPropertyShape.h"
#include "generation/views/PropertyValueTile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

constexpr double kEmptyMinimumHeight = 38.0;
constexpr double kEmptyPadding = 12.0;

bool isLongText(const CanonicalField& field) {
  return GenerationPropertyShape::of(field).kind() == GenerationPropertyShape::Kind::longText;
}

// "No active properties" on a muted rounded ground.
class PropertyTileGridEmptyState : public QWidget {
 public:
  explicit PropertyTileGridEmptyState(QWidget* parent) : QWidget(parent) {
    VornFoundation::setAccessibility(this, QStringLiteral("generation-properties-empty"), text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kEmptyMinimumHeight));
  }

  static QString text() { return QStringLiteral("No active properties"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surface());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setFont(VornTypography::system12.font());
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(rect()).adjusted(kEmptyPadding, 0, -kEmptyPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
  }
};

}  // namespace

PropertyTileGrid::PropertyTileGrid(PropertyTileGridOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_layout(new QVBoxLayout(this)) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("generation-property-tiles"), QStringLiteral("Properties"));
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(int(kSpacing));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  rebuild();
}

QList<PropertyTileGrid::Row> PropertyTileGrid::rows(const QList<CanonicalField>& fields) {
  QList<Row> result;
  QList<CanonicalField> pending;
  const auto flush = [&] {
    if (pending.isEmpty()) return;
    QStringList keys;
    for (const CanonicalField& field : pending) keys.append(field.key);
    result.append(Row{keys.join(QLatin1Char('+')), pending});
    pending.clear();
  };
  for (const CanonicalField& field : fields) {
    if (isLongText(field)) {
      flush();
      result.append(Row{field.key, {field}});
      continue;
    }
    pending.append(field);
    if (pending.size() == 2) flush();
  }
  flush();
  return result;
}

void PropertyTileGrid::setOptions(PropertyTileGridOptions options) {
  m_options = std::move(options);
  rebuild();
}

void PropertyTileGrid::refresh() {
  for (const Row& row : m_rows) {
    for (const CanonicalField& field : row.fields) updateTile(m_tiles.value(field.key), field);
  }
}

QRect PropertyTileGrid::anchorFrame(const QString& key, const QWidget* space) const {
  const PropertyValueTile* tile = tileFor(key);
  if (!tile || !space) return {};
  return QRect(tile->mapTo(space->window(), QPoint(0, 0)) - space->mapTo(space->window(), QPoint(0, 0)), tile->size());
}

bool PropertyTileGrid::isEditorOpen(const QString& key) const {
  const std::optional<GenerationPromptMenuID> menu = m_options.activeMenuID.get();
  return menu && menu->isPropertyEditor(key);
}

void PropertyTileGrid::toggleEditor(const QString& key) {
  if (isEditorOpen(key)) {
    m_options.activeMenuID.set(std::nullopt);
  } else {
    m_options.activeMenuID.set(GenerationPromptMenuID::propertyEditor(key));
  }
  refresh();
}

void PropertyTileGrid::removeField(const QString& key) {
  if (m_options.onRemove) m_options.onRemove(key);
  if (isEditorOpen(key)) m_options.activeMenuID.set(std::nullopt);
  refresh();
}

void PropertyTileGrid::updateTile(PropertyValueTile* tile, const CanonicalField& field) {
  if (!tile) return;
  const QString key = field.key;
  const GenerationPropertyShape shape = GenerationPropertyShape::of(field);
  PropertyValueTileOptions options;
  options.field = field;
  options.shape = shape;
  if (m_options.values.contains(key)) options.value = m_options.values.value(key);
  options.isOpen = isEditorOpen(key);
  options.isInvalid = false;
  options.onTap = [this, key] { toggleEditor(key); };
  if (!field.required) options.onRemove = [this, key] { removeField(key); };
  if (shape.kind() == GenerationPropertyShape::Kind::toggle) {
    options.onToggle = [this, key](bool on) {
      if (m_options.onChange) m_options.onChange(key, GenerationPropertyValue::boolean(on));
    };
  }
  tile->setOptions(std::move(options));
}

void PropertyTileGrid::rebuild() {
  const QList<Row> laidOut = rows(m_options.fields);
  // The same rows (a value changed, as on every keystroke of a text parameter): the tiles take their new inputs.
  if (laidOut == m_rows && (m_emptyState != nullptr) == laidOut.isEmpty()) {
    m_rows = laidOut;
    refresh();
    return;
  }
  // Where the keyboard is in the grid, by the order of the tiles before the change.
  QStringList keysBefore;
  for (const Row& row : std::as_const(m_rows)) {
    for (const CanonicalField& field : row.fields) keysBefore << field.key;
  }
  QWidget* focus = QApplication::focusWidget();
  QString focusedKey;
  if (focus && isAncestorOf(focus)) {
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
      if (it.value() == focus || it.value()->isAncestorOf(focus)) focusedKey = it.key();
    }
  }
  m_rows = laidOut;
  // Tiles are kept by key so that a refresh keeps hover and motion; tiles of fields that left, and the old rows,
  // go after the current event (a tile's own click may have led here).
  QHash<QString, PropertyValueTile*> kept;
  QStringList keysAfter;
  for (const Row& row : m_rows) {
    for (const CanonicalField& field : row.fields) {
      PropertyValueTile* tile = m_tiles.take(field.key);
      if (!tile) tile = new PropertyValueTile({}, this);
      kept.insert(field.key, tile);
      keysAfter << field.key;
    }
  }
  const QList<PropertyValueTile*> gone = m_tiles.values();
  const QList<QWidget*> oldRows = std::exchange(m_rowWidgets, {});
  m_tiles = kept;
  for (QWidget* row : oldRows) m_layout->removeWidget(row);

  if (m_rows.isEmpty()) {
    if (!m_emptyState) {
      m_emptyState = new PropertyTileGridEmptyState(this);
      m_layout->addWidget(m_emptyState);
    }
    m_emptyState->show();
  } else if (m_emptyState) {
    m_layout->removeWidget(m_emptyState);
    m_emptyState->hide();
    m_emptyState->deleteLater();
    m_emptyState = nullptr;
  }

  // The kept tiles move into the new rows before the old rows go, so that none of them is hidden on the way.
  for (const Row& row : m_rows) {
    auto* rowWidget = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(rowWidget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(int(kSpacing));
    for (const CanonicalField& field : row.fields) {
      PropertyValueTile* tile = m_tiles.value(field.key);
      updateTile(tile, field);
      rowLayout->addWidget(tile, 1);
      tile->show();
    }
    // A lone tile takes half the row like its neighbours; a long text spans it.
    if (row.fields.size() == 1 && !isLongText(row.fields.front())) {
      auto* filler = new QWidget(rowWidget);
      filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      rowLayout->addWidget(filler, 1);
    }
    m_layout->addWidget(rowWidget);
    rowWidget->show();
    m_rowWidgets.append(rowWidget);
  }

  // The keyboard stays in the grid: on its own control when its tile stays (moving to another row takes it off),
  // or on the tile that takes the place of its tile when that goes (removed by its own button), else on what comes
  // before the grid, as Shift+Tab would go. A tile going with the keyboard would hand it on down the window's focus
  // order, which runs out of the panel.
  if (!focusedKey.isEmpty()) {
    QWidget* to = nullptr;
    if (m_tiles.contains(focusedKey)) {
      to = focus;
    } else if (!keysAfter.isEmpty()) {
      const qsizetype at = std::clamp<qsizetype>(keysBefore.indexOf(focusedKey), 0, keysAfter.size() - 1);
      to = m_tiles.value(keysAfter.at(at))->face();
    } else {
      for (QWidget* before = previousInFocusChain(); before && before != this; before = before->previousInFocusChain()) {
        if (isAncestorOf(before) || before->isWindow()) continue;
        if (before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus)) {
          to = before;
          break;
        }
      }
    }
    if (to && !to->hasFocus() && to->isVisible() && to->isEnabled()) to->setFocus(Qt::OtherFocusReason);
  }
  for (PropertyValueTile* tile : gone) VornFoundation::letGo(tile);
  for (QWidget* row : oldRows) VornFoundation::letGo(row);
  updateGeometry();
}

}  // namespace vorn
