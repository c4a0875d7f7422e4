/*
 * Builds the table of plan tiers, plus the panels shown while tiers load or when loading fails.
 * The table stacks a header over one row per tier, and header and rows line up because they share
 * one column layout and one set of widths. Each row ends in either a status label or a button, and
 * a press on the button travels back through the table's onSelect callback with that row's model.
 * The widgets start no operation themselves: what is busy or enabled is passed in at construction
 * and fixed from then on.
 */
#include "billing/views/TierTable.h"

#include "billing/PlansTexts.h"
#include "billing/views/PlansLook.h"
#include "design/controls/ActionButton.h"
#include "design/tokens/Palette.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

// Header and rows must both use these widths, or the columns drift apart. With storage they add up
// to 618; five gaps of 16 and two margins of 16 bring that to 730, so a table 900 wide leaves 170
// for the plan column. Without storage the total is 610, which leaves 290.
constexpr int kCreditsWidth = 118;
constexpr int kParallelWidth = 144;
constexpr int kStorageWidth = 104;
constexpr int kPriceWidth = 116;
constexpr int kActionWidth = 136;

// How an action's button is drawn; a minimumWidth of 0 asks for no particular width.
struct ButtonLook {
  ActionButtonRole role;
  ActionButtonSize size;
  double minimumWidth;
};

ButtonLook buttonLook(PlanTierAction action) {
  switch (action) {
    case PlanTierAction::subscribe: return {ActionButtonRole::accentText, ActionButtonSize::regular, 0};
    case PlanTierAction::upgrade:
    case PlanTierAction::change: return {ActionButtonRole::primary, ActionButtonSize::compact, 116};
    // Any action not named above falls back to the quiet secondary look, so a newly added action
    // still gets a button.
    default: return {ActionButtonRole::secondary, ActionButtonSize::compact, 116};
  }
}

// The columns of header and rows: the plan takes what is left, the others their fixed widths.
QHBoxLayout* columnsLayout(QWidget* owner, int vertical) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(16, vertical, 16, vertical);
  layout->setSpacing(16);
  return layout;
}

// The cell and its labels start without a parent; ownership passes to the widget tree once the
// caller adds the cell to a layout.
QWidget* stackedCell(QLabel* top, QLabel* bottom, int spacing) {
  auto* cell = new QWidget;
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addWidget(top);
  layout->addWidget(bottom);
  return cell;
}

// A status in the action column: the action's symbol and text, green for current and scheduled.
QWidget* statusLabel(const PlanTierRowModel& row) {
  // Only unavailable is grey; any other action that arrives here is painted as a positive state.
  const QColor color =
      row.action == PlanTierAction::unavailable ? plans_look::secondaryText() : plans_look::successGreen();
  auto* status = new QWidget;
  status->setObjectName(planTierActionIdentifier(row.action, row.tier.key));
  status->setAccessibleName(planTierActionAccessibilityLabel(row.action, row.tier.displayName));
  status->setFixedHeight(30);
  auto* layout = new QHBoxLayout(status);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(6);
  // An action without a symbol adds nothing here, so the text moves to the left margin instead of
  // leaving a gap.
  if (const std::optional<QString> symbol = planTierActionSymbol(row.action)) {
    layout->addWidget(new plans_look::SymbolView(*symbol, color, 13));
  }
  layout->addWidget(plans_look::label(planTierActionText(row.action), plans_look::emphasisFont(), color));
  return status;
}

// The title line of the table. Its showsStorage must equal the one given to the rows: a storage
// cell on one side only would shift the columns by 104 plus the 16 gap.
class TierHeader : public QWidget {
 public:
  explicit TierHeader(bool showsStorage) {
    setFixedHeight(38);
    QHBoxLayout* layout = columnsLayout(this, 0);
    layout->addWidget(plans_look::headerLabel(QStringLiteral("Plan")), 1);
    layout->addWidget(plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Monthly credits")), kCreditsWidth));
    layout->addWidget(plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Parallel generations")), kParallelWidth));
    if (showsStorage) {
      layout->addWidget(plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Cloud storage")), kStorageWidth));
    }
    layout->addWidget(plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Price")), kPriceWidth));
    layout->addWidget(
        plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Action")), kActionWidth, Qt::AlignRight | Qt::AlignVCenter));
  }

 protected:
  void paintEvent(QPaintEvent*) override { plans_look::paintBottomHairline(this, 0.44); }
};

}  // namespace

// Returns a tile of grey noise, built on the first call and shared by later ones. The image is
// null if its memory could not be allocated, so callers check before drawing.
const QImage& TierTable::grainImage() {
  // Seeded, so the texture (and every picture of it) is the same in each run.
  static const QImage grain = [] {
    QImage image(140, 140, QImage::Format_Grayscale8);
    if (image.isNull()) return image;
    QRandomGenerator random(0x9e3779b9u);
    for (int y = 0; y < image.height(); ++y) {
      uchar* line = image.scanLine(y);
      // bounded(256) yields 0 to 255, exactly the range of one grey byte.
      for (int x = 0; x < image.width(); ++x) line[x] = uchar(random.bounded(256));
    }
    return image;
  }();
  return grain;
}

TierTable::TierTable(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plans-tier-table"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new TierHeader(options.showsStorage));
  for (const PlanTierRowModel& row : options.rows) {
    // An empty busyTierKey equals no key, so no row is busy while nothing runs.
    const bool isBusy = options.busyTierKey == row.tier.key;
    // While one tier is busy, the others are locked. With tiers a, b and c and b busy, a and c get
    // false, and b keeps the value of actionsEnabled; its button is still disabled, by the isBusy
    // test in TierRow.
    const bool enabled = options.actionsEnabled && (!options.busyTierKey || isBusy);
    std::function<void()> select;
    // The callback and the row are captured by value because the button outlives both this loop
    // and the options. Without an onSelect the function stays empty.
    if (options.onSelect) select = [onSelect = options.onSelect, row] { onSelect(row); };
    layout->addWidget(new TierRow(row, options.showsStorage, isBusy, enabled, std::move(select)));
  }
}

// Finds the button by tier key. The result is null for an unknown key and also for a row that
// shows a status, since that row holds no ActionButton.
ActionButton* TierTable::actionButton(const QString& tierKey) const {
  for (TierRow* row : findChildren<TierRow*>()) {
    if (row->row().tier.key == tierKey) return row->findChild<ActionButton*>();
  }
  return nullptr;
}

void TierTable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The inset of 0.25 is half the 0.5 pen, so the outline's outer edge meets the widget's edge
  // instead of being clipped.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
  painter.fillPath(shape, Palette::withOpacity(plans_look::tableSurface(), 0.56));
  painter.setPen(QPen(Palette::withOpacity(plans_look::border(), 0.54), 0.5));
  painter.drawPath(shape);
}

// Keeps its own copy of the model for painting. The onSelect callback reaches only a button; a
// status row drops it.
TierRow::TierRow(const PlanTierRowModel& row, bool showsStorage, bool isBusy, bool actionsEnabled,
                 std::function<void()> onSelect, QWidget* parent)
    : HoverRow(parent), m_row(row) {
  setObjectName(QStringLiteral("plans-tier-row-") + row.tier.key);
  setMinimumHeight(74);
  QHBoxLayout* layout = columnsLayout(this, 12);
  const BillingTier& tier = row.tier;

  QLabel* name = plans_look::label(tier.displayName, plans_look::emphasisFont(), plans_look::primaryText());
  QLabel* description =
      plans_look::label(planDescriptionText(tier), plans_look::secondaryFont(), plans_look::secondaryText());
  // The plan column takes what the fixed columns leave; its one-line texts give way rather than widen the table.
  for (QLabel* shrinking : {name, description}) {
    // Qt treats a minimum width of 0 as not set, so 1 is the smallest explicit value. The Ignored
    // policy below keeps the text's own width out of the layout's calculation.
    shrinking->setMinimumWidth(1);
    shrinking->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  layout->addWidget(stackedCell(name, description, 4), 1);
  layout->addWidget(plans_look::fixedCell(plans_look::label(planMonthlyCreditsText(tier), plans_look::digitsFont(),
                                                plans_look::primaryText()),
                              kCreditsWidth));
  layout->addWidget(plans_look::fixedCell(plans_look::label(planParallelGenerationsText(tier), plans_look::digitsFont(),
                                                plans_look::primaryText()),
                              kParallelWidth));
  if (showsStorage) {
    layout->addWidget(plans_look::fixedCell(
        plans_look::label(planStorageText(tier), plans_look::digitsFont(), plans_look::primaryText()), kStorageWidth));
  }
  QLabel* price = plans_look::label(planPriceMainLine(tier), plans_look::digitsFont(), plans_look::primaryText());
  price->setObjectName(QStringLiteral("plans-tier-") + tier.key + QStringLiteral("-price"));
  QLabel* detail =
      plans_look::label(planPriceDetailLine(tier), plans_look::secondaryFont(), plans_look::secondaryText());
  layout->addWidget(plans_look::fixedCell(stackedCell(price, detail, 2), kPriceWidth));

  QWidget* action = nullptr;
  // Statuses offer nothing to press, so they get a label and skip the button look and busy title.
  if (isPlanTierStatus(row.action)) {
    action = statusLabel(row);
  } else {
    const ButtonLook look = buttonLook(row.action);
    QString title = planTierActionText(row.action);
    // The busy title replaces the action's text, but the accessible name and identifier below
    // still come from the action, so lookups by identifier hold during an operation.
    if (isBusy) {
      title = row.action == PlanTierAction::subscribe ? QStringLiteral("Opening Stripe…")
                                                      : QStringLiteral("Updating plan…");
    }
    // The values are positional and must follow the field order of ActionButtonOptions. A busy
    // button is disabled even when actionsEnabled is true, which blocks a second press.
    action = new ActionButton(ActionButtonOptions{
        title, look.role, planTierActionSymbol(row.action), {}, look.size, actionsEnabled && !isBusy, isBusy,
        look.minimumWidth, false, planTierActionAccessibilityLabel(row.action, tier.displayName),
        planTierActionIdentifier(row.action, tier.key), std::move(onSelect)});
  }
  layout->addWidget(plans_look::fixedCell(action, kActionWidth, Qt::AlignRight | Qt::AlignVCenter));

}

void TierRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area(rect());
  if (m_row.isCurrent) {
    // The current row stays tinted without the pointer and deepens under it: opacity is 0.10 at
    // hoverAmount 0, 0.12 at 0.5 and 0.14 at 1.
    painter.fillRect(area, Palette::withOpacity(plans_look::accent(), 0.10 + 0.04 * hoverAmount()));
    if (const QImage& grain = TierTable::grainImage(); !grain.isNull()) {
      // Opacity, composition mode and render hint are changed for the grain only; restore brings
      // the earlier state back.
      painter.save();
      painter.setOpacity(0.12);
      painter.setCompositionMode(QPainter::CompositionMode_Overlay);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawTiledPixmap(area, QPixmap::fromImage(grain));
      painter.restore();
    }
  } else if (hoverAmount() > 0) {
    painter.fillRect(area, Palette::withOpacity(plans_look::hoverFill(), 0.48 * hoverAmount()));
  }
  // Qt allows one active painter per widget, and the hairline helper receives the widget rather
  // than this painter, so this one must finish first. Drawing the line last also keeps it above
  // the tint and grain.
  painter.end();
  plans_look::paintBottomHairline(this, 0.34);
}

// Placeholder blocks and a caption, centred vertically by equal stretches above and below. The
// minimum height of 260 matches the failure state, so switching between the two does not change
// it.
PlansLoadingState::PlansLoadingState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plans-loading-state"));
  setAccessibleName(QStringLiteral("Loading generation plans…"));
  setMinimumHeight(260);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addStretch(1);
  for (int index = 0; index < 3; ++index) layout->addWidget(new plans_look::PlaceholderBlock);
  layout->addSpacing(4);
  layout->addWidget(plans_look::label(QStringLiteral("Loading generation plans…"), plans_look::secondaryFont(),
                                      plans_look::secondaryText()),
                    0, Qt::AlignHCenter);
  layout->addStretch(1);
}

// Shown in place of the tiers when they could not be loaded; onRetry is moved into the button and
// runs when it is pressed.
PlansLoadFailureState::PlansLoadFailureState(std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plans-load-error"));
  setMinimumHeight(260);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addStretch(1);
  layout->addWidget(new plans_look::SymbolView(QStringLiteral("wifi.exclamationmark"), plans_look::secondaryText(), 22),
                    0, Qt::AlignHCenter);
  layout->addWidget(plans_look::label(QStringLiteral("Generation plans are temporarily unavailable"),
                                      plans_look::emphasisFont(), plans_look::primaryText()),
                    0, Qt::AlignHCenter);
  QLabel* message =
      plans_look::label(QStringLiteral("Check your connection and try again. Your editor session is unchanged."),
                        plans_look::secondaryFont(), plans_look::secondaryText());
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignHCenter);
  // Added without a layout alignment, unlike its neighbours, so the label takes the full width and
  // wraps there; its own alignment centres the lines.
  layout->addWidget(message);
  layout->addSpacing(8);
  layout->addWidget(new ActionButton(ActionButtonOptions{QStringLiteral("Try Again"), ActionButtonRole::secondary,
                                                         QStringLiteral("arrow.clockwise"), {}, ActionButtonSize::compact,
                                                         true, false, 0, false, std::nullopt,
                                                         QStringLiteral("plans-load-retry"), std::move(onRetry)}),
                    0, Qt::AlignHCenter);
  layout->addStretch(1);
}

}  // namespace vorn
