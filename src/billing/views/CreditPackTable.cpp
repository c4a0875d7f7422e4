/*
 * Builds the credit pack table from plain Qt widgets: a header, then one row per pack, all from
 * options handed over at construction. The table works out which rows are enabled and binds each
 * pack into its row's callback, so a row knows nothing of the other packs. buyButton finds a
 * button by object name and so relies on the name format that the row gives it. The table has no
 * setters, so a change of busy pack needs a new one. The make functions at the end build the
 * replacement panels, three of them through packsState.
 */
#include "billing/views/CreditPackTable.h"

#include "billing/PlansTexts.h"
#include "billing/views/PlansLook.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

// Shared by the header and the rows, so the price and action columns line up although each row has
// a layout of its own. The name column takes the rest.
constexpr int kPackPriceWidth = 120;
constexpr int kPackActionWidth = 140;

// The column titles. Its side margins of 16 and spacing of 16 must match those in CreditPackRow,
// or the titles drift away from their columns.
class CreditPackHeader : public QWidget {
 public:
  CreditPackHeader() {
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(16);
    layout->addWidget(plans_look::headerLabel(QStringLiteral("Pack")), 1);
    layout->addWidget(plans_look::fixedCell(plans_look::headerLabel(QStringLiteral("Price")), kPackPriceWidth, Qt::AlignLeft));
    // An empty cell as wide as the rows' action cell. Without it the price title would slide to
    // the trailing edge.
    auto* spacer = new QWidget;
    spacer->setFixedSize(kPackActionWidth, 0);
    layout->addWidget(spacer);
  }

 protected:
  void paintEvent(QPaintEvent*) override { plans_look::paintBottomHairline(this, 0.44); }
};

// A centred stack of a symbol, a title, an optional text and an optional button, at least 246 high.
QWidget* packsState(const char* identifier, const QString& symbol, const QString& title,
                    const std::optional<QString>& text, ActionButton* button, QWidget* parent) {
  auto* state = new QWidget(parent);
  state->setObjectName(QString::fromLatin1(identifier));
  state->setMinimumHeight(246);
  auto* layout = new QVBoxLayout(state);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // This stretch and the one at the end share the spare height, which keeps the content centred
  // when the panel is taller than its minimum.
  layout->addStretch(1);
  layout->addWidget(new plans_look::SymbolView(symbol, plans_look::secondaryText(), 22), 0, Qt::AlignHCenter);
  layout->addWidget(plans_look::label(title, plans_look::emphasisFont(), plans_look::primaryText()), 0,
                    Qt::AlignHCenter);
  if (text) {
    QLabel* line = plans_look::label(*text, plans_look::secondaryFont(), plans_look::secondaryText());
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    // Added without an alignment, unlike its neighbours, so the line gets the full width to wrap
    // in; the label centres its own text.
    layout->addWidget(line);
  }
  // Adding the button to the layout makes it a child of the panel, which then owns it. Null means
  // a panel without a button.
  if (button) layout->addWidget(button, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return state;
}

}  // namespace

CreditPackTable::CreditPackTable(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plans-credit-pack-table"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new CreditPackHeader);
  for (const BillingPack& pack : options.packs) {
    const bool isBusy = options.busyPackKey == pack.key;
    // With no busy pack each row follows actionsEnabled. With pack A busy, B gets true && (false
    // || false), which is false. A itself gets true here, but CreditPackRow turns a busy button
    // off on its own.
    const bool enabled = options.actionsEnabled && (!options.busyPackKey || isBusy);
    std::function<void()> buy;
    // Without an onBuy the row gets an empty function, not a wrapper that would throw when it
    // calls an empty one. The pack is captured by value because options, and the list in it, end
    // with this constructor.
    if (options.onBuy) buy = [onBuy = options.onBuy, pack] { onBuy(pack); };
    layout->addWidget(new CreditPackRow(pack, isBusy, enabled, std::move(buy)));
  }
}

// Searches the child widgets for the name that CreditPackRow builds from the key, so the two
// formats must change together. Returns null when no row has that key.
ActionButton* CreditPackTable::buyButton(const QString& packKey) const {
  return findChild<ActionButton*>(QStringLiteral("plans-credit-pack-") + packKey + QStringLiteral("-checkout"));
}

void CreditPackTable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Inset by half the 0.5 pen, so the outline falls inside the widget and isn't cut at its edge.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
  painter.fillPath(shape, Palette::withOpacity(plans_look::tableSurface(), 0.72));
  painter.setPen(QPen(Palette::withOpacity(plans_look::border(), 0.54), 0.5));
  painter.drawPath(shape);
}

// Works out the fade length for an intensity passed in, whereas a running fade gets its length
// from hoverFadeMilliseconds, which passes none.
double CreditPackRow::hoverFadeSeconds(double intensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, intensity);
}

// Lays out name, price and button in the header's columns. A busy row reads "Opening…" and has its
// button disabled whatever actionsEnabled says, so a second click can't start another purchase.
CreditPackRow::CreditPackRow(const BillingPack& pack, bool isBusy, bool actionsEnabled, std::function<void()> onBuy,
                             QWidget* parent)
    : HoverRow(parent) {
  setObjectName(QStringLiteral("plans-credit-pack-row-") + pack.key);
  setMinimumHeight(60);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(16);
  QLabel* name = plans_look::label(pack.displayName, plans_look::emphasisFont(), plans_look::primaryText());
  name->setMinimumWidth(1);
  // Ignoring the name's own width lets it shrink below its text, so a long pack name can't push
  // the price and button out of the table.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(name, 1);
  // Formatted once, so the visible price and the one in the button's accessible label are the same
  // text.
  const QString price = planPriceText(pack.priceCents, pack.currency);
  layout->addWidget(plans_look::fixedCell(plans_look::label(price, plans_look::digitsFont(), plans_look::primaryText()),
                             kPackPriceWidth, Qt::AlignLeft | Qt::AlignVCenter));
  auto* buy = new ActionButton(ActionButtonOptions{
      isBusy ? QStringLiteral("Opening…") : QStringLiteral("Buy"), ActionButtonRole::primary,
      QStringLiteral("arrow.up.right"), {}, ActionButtonSize::compact, !isBusy && actionsEnabled, isBusy, 96, false,
      QStringLiteral("Buy ") + pack.displayName + QStringLiteral(" for ") + price +
          QStringLiteral(", opens secure checkout in your browser"),
      QStringLiteral("plans-credit-pack-") + pack.key + QStringLiteral("-checkout"), std::move(onBuy)});
  layout->addWidget(plans_look::fixedCell(buy, kPackActionWidth, Qt::AlignRight | Qt::AlignVCenter));

}

int CreditPackRow::hoverFadeMilliseconds() const {
  // Converts seconds to the nearest whole millisecond, so 0.15 gives 150.
  return int(std::lround(VornFoundation::effectsScaledDuration() * 1000.0));
}

void CreditPackRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A row at rest paints no fill at all. Halfway through a fade the opacity is 0.56 * 0.5 = 0.28.
  if (hoverAmount() > 0) {
    painter.fillRect(rect(), Palette::withOpacity(plans_look::hoverFill(), 0.56 * hoverAmount()));
  }
  // Ended before the hairline, because a widget takes one active painter at a time and
  // paintBottomHairline is handed the widget, not this painter.
  painter.end();
  plans_look::paintBottomHairline(this, 0.34);
}

// Doesn't use packsState, since it shows three placeholder blocks where the other panels have a
// symbol and title. The accessible name repeats the visible line, so the panel itself announces
// the wait.
QWidget* makeCreditPacksLoadingState(QWidget* parent) {
  auto* state = new QWidget(parent);
  state->setObjectName(QStringLiteral("plans-credit-packs-loading"));
  state->setAccessibleName(QStringLiteral("Loading credit packs…"));
  state->setMinimumHeight(246);
  auto* layout = new QVBoxLayout(state);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addStretch(1);
  for (int index = 0; index < 3; ++index) layout->addWidget(new plans_look::PlaceholderBlock);
  layout->addWidget(plans_look::label(QStringLiteral("Loading credit packs…"), plans_look::secondaryFont(),
                                      plans_look::secondaryText()),
                    0, Qt::AlignHCenter);
  layout->addStretch(1);
  return state;
}

// The callback moves into the button and the button into the panel, so whatever onRetry captures
// must stay valid while the panel exists.
QWidget* makeCreditPacksFailureState(const QString& message, std::function<void()> onRetry, QWidget* parent) {
  auto* retry = new ActionButton(ActionButtonOptions{
      QStringLiteral("Try Again"), ActionButtonRole::secondary, QStringLiteral("arrow.clockwise"), {},
      ActionButtonSize::compact, true, false, 0, false, std::nullopt, QStringLiteral("plans-credit-packs-retry"),
      std::move(onRetry)});
  return packsState("plans-credit-packs-error", QStringLiteral("wifi.exclamationmark"),
                    QStringLiteral("Credit packs are temporarily unavailable"), message, retry, parent);
}

QWidget* makeCreditPacksEmptyState(QWidget* parent) {
  QWidget* state = packsState("plans-credit-packs-empty", QStringLiteral("shippingbox"),
                              QStringLiteral("No credit packs are available right now"),
                              QStringLiteral("Your monthly plan and current credits are unchanged."), nullptr, parent);
  state->setAccessibleName(QStringLiteral("No credit packs are available right now"));
  return state;
}

// As with the retry panel, the button holds onShowPlans for as long as the panel exists.
QWidget* makeCreditPacksLockedState(std::function<void()> onShowPlans, QWidget* parent) {
  auto* viewPlans = new ActionButton(ActionButtonOptions{
      QStringLiteral("View plans"), ActionButtonRole::primary, QStringLiteral("arrow.left"), {},
      ActionButtonSize::compact, true, false, 0, false, std::nullopt, QStringLiteral("plans-credit-packs-view-plans"),
      std::move(onShowPlans)});
  return packsState("plans-credit-packs-locked", QStringLiteral("lock"), QStringLiteral("Credit packs require a paid plan"),
                    QStringLiteral("Choose any plan priced above zero to unlock one-time credit top-ups."), viewPlans,
                    parent);
}

}  // namespace vorn
