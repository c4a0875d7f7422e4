/*
 * Draws the plans and credits dialog from a host's state and turns clicks into host calls. Nothing
 * is patched in place: a change in the host or in the view's own busy flags queues one redraw,
 * which takes a fresh snapshot, deletes the old panel and confirmations and builds new ones. Plan
 * changes, cancellation and resumption first ask the host for a confirmation, which appears on a
 * later redraw; confirming it starts a coroutine. Those coroutines set a busy mark, await the host
 * and clear the mark if the view still exists.
 */
#include "billing/views/PlansView.h"

#include "billing/views/CreditPackTable.h"
#include "billing/views/PlansLook.h"
#include "billing/views/TierTable.h"
#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/controls/IconButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/DarkLook.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// Lets the section enum be stored in a QVariant. The macro specialises a global Qt template, so it
// has to stand outside the namespace.
Q_DECLARE_METATYPE(vorn::PlansDialogSection)

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

// A widget that paints a rounded card (fill and inner outline) behind its children.
class CardWidget : public QWidget {
 public:
  CardWidget(QColor fill, QColor outline, double outlineWidth, double radius)
      : m_fill(std::move(fill)), m_outline(std::move(outline)), m_outlineWidth(outlineWidth), m_radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the shape moves in by half the line width. A 0.6-point
    // outline gives an inset of 0.3, and the outer half of the line is not clipped at the widget's
    // edge.
    const double inset = m_outlineWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_outline, m_outlineWidth));
    painter.drawPath(shape);
  }

 private:
  QColor m_fill;
  QColor m_outline;
  double m_outlineWidth;
  double m_radius;
};

// A bar with a hairline along its top or bottom edge.
class HairlineBar : public QWidget {
 public:
  explicit HairlineBar(bool lineAtTop) : m_lineAtTop(lineAtTop) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The painter's opacity multiplies the colour's own: 0.55 times 0.40 leaves an opaque hairline
    // colour at about 0.22.
    painter.setOpacity(0.55);
    const double y = m_lineAtTop ? 0 : height() - 0.5;
    painter.fillRect(QRectF(0, y, width(), 0.5), Palette::withOpacity(plans_look::hairline(), 0.40));
  }

 private:
  bool m_lineAtTop;
};

// The dialog's background: a 12-point rounded shape with a 1-point outline, inset by half a point
// so that the outline stays within the widget. The corners outside the shape are left unpainted.
class PanelSurface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, plans_look::panelSurface());
    painter.setPen(QPen(Palette::withOpacity(plans_look::hairline(), 0.6), 1));
    painter.drawPath(shape);
  }
};

// A capsule holding one line of text in a tint.
class Pill : public QLabel {
 public:
  Pill(const QString& text, QColor tint) : QLabel(text), m_tint(std::move(tint)) {
    setFont(plans_look::captionFont());
    setContentsMargins(10, 3, 10, 3);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_tint);
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A radius of half the height makes both ends semicircles: a pill 20 points high has a radius
    // of 10.
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(shape, Palette::withOpacity(m_tint, 0.12));
    // QLabel::paintEvent opens its own painter on this widget, and two painters can't be active on
    // one widget at once. The capsule must also be drawn first, or it would cover the text.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  QColor m_tint;
};

// The symbol of a scheduled callout, centred in a 28-point circle of its tint.
class BadgeSymbol : public QWidget {
 public:
  BadgeSymbol(QString symbol, QColor tint) : m_symbol(std::move(symbol)), m_tint(std::move(tint)) {
    setFixedSize(28, 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(m_tint, 0.12));
    painter.drawEllipse(QRectF(rect()));
    // An inset of 7 on each side of the 28-point circle leaves a 14-point square for the symbol.
    SymbolImage::draw(painter, m_symbol, QRectF(rect()).adjusted(7, 7, -7, -7), m_tint);
  }

 private:
  QString m_symbol;
  QColor m_tint;
};

// Stacks widgets without outer margins, so the gaps around the stack are set by the layout that
// holds it. The layout makes the children belong to the stack; the stack itself has no parent
// until the caller places it.
QWidget* vstack(int spacing, const QList<QWidget*>& children) {
  auto* stack = new QWidget;
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* child : children) layout->addWidget(child);
  return stack;
}

// Word wrap makes the label's height depend on its width. layoutPanel() relies on this when it
// asks the content and the footer for their height at a given width.
QLabel* wrapping(QLabel* label) {
  label->setWordWrap(true);
  return label;
}

QWidget* sectionHeader(const QString& title, const QString& subtitle) {
  return vstack(4, {plans_look::label(title, plans_look::sectionTitleFont(), plans_look::primaryText()),
                    wrapping(plans_look::label(subtitle, plans_look::secondaryFont(), plans_look::secondaryText()))});
}

// The frame of the three callouts: content on a raised card outlined in the tint.
CardWidget* calloutFrame(const char* identifier, const QColor& tint) {
  // Callers cast the card's layout to QHBoxLayout to add their content, so the layout set here has
  // to stay of that type.
  auto* card = new CardWidget(plans_look::raisedSurface(), Palette::withOpacity(tint, 0.35), 0.6, 8);
  card->setObjectName(QString::fromLatin1(identifier));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(12);
  return card;
}

QWidget* scheduledCallout(const char* identifier, const QString& symbol, const QColor& tint, const QString& title,
                          const QString& message, const std::optional<QString>& pill) {
  CardWidget* card = calloutFrame(identifier, tint);
  auto* layout = static_cast<QHBoxLayout*>(card->layout());
  layout->addWidget(new BadgeSymbol(symbol, tint), 0, Qt::AlignTop);
  QLabel* messageLabel = wrapping(plans_look::label(message, plans_look::secondaryFont(), plans_look::secondaryText()));
  // Object names are built from the callout's own name: "plans-cancellation-scheduled-callout"
  // gets "-message" here and "-date" on its pill. Renaming a callout therefore renames its parts
  // too.
  messageLabel->setObjectName(QString::fromLatin1(identifier) + QStringLiteral("-message"));
  // The stretch of 1 gives the text the spare width, which pushes the pill to the right edge. When
  // there is no pill, the text runs on into that space.
  layout->addWidget(vstack(3, {plans_look::label(title, plans_look::calloutTitleFont(), plans_look::primaryText()),
                               messageLabel}),
                    1);
  layout->addSpacing(12);
  if (pill) {
    auto* pillLabel = new Pill(*pill, tint);
    pillLabel->setObjectName(QString::fromLatin1(identifier) + QStringLiteral("-date"));
    layout->addWidget(pillLabel, 0, Qt::AlignVCenter);
  }
  card->setAccessibleName(title + QStringLiteral(", ") + message);
  return card;
}

// Used for the dialog's compact buttons, in the account summary and the processing callout as well
// as the footer. The options are filled by position, so their order must match the fields of
// ActionButtonOptions.
ActionButton* footerButton(const QString& title, ActionButtonRole role, std::optional<QString> symbol, bool enabled,
                           bool busy, const char* identifier, std::function<void()> action) {
  return new ActionButton(ActionButtonOptions{title, role, std::move(symbol), {}, ActionButtonSize::compact, enabled,
                                              busy, 0, false, std::nullopt, QString::fromLatin1(identifier),
                                              std::move(action)});
}

QWidget* summaryBlock(const QString& caption, QLabel* value) {
  return vstack(2, {plans_look::label(caption, plans_look::captionFont(), plans_look::secondaryText()), value});
}

QWidget* summaryDivider() {
  auto* divider = new QWidget;
  divider->setFixedSize(1, 34);
  // The line has no paint code of its own: Qt fills the 1 by 34 widget with the Window colour of
  // the palette set below.
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(plans_look::hairline(), 0.42));
  divider->setPalette(palette);
  return divider;
}

}  // namespace

// The first redraw runs directly rather than through the queue, so the view has a panel before it
// is first resized or shown. Without a host it draws the default state.
PlansView::PlansView(PlansHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
  if (m_host) connect(m_host, &PlansHost::changed, this, &PlansView::scheduleRedraw);
  redraw();
}

PlansView::~PlansView() = default;

// A missing host gives a default state, with no running operation and "--" as the balance, so
// drawing code needs no null check of its own.
PlansViewState PlansView::hostState() const { return m_host ? m_host->state() : PlansViewState{}; }

PlansDialogModel PlansView::model() const { return PlansDialogModel(hostState().facts); }

// Tells whether tier buttons may act. A pack checkout, the billing portal, a cancellation, a
// resumption or a subscription change still being processed blocks them. A running tier operation
// is not tested here: performTierTask() checks m_busyTierKey itself, and the table receives that
// key separately.
bool PlansView::planActionsEnabled(const PlansViewState& state) const {
  return !m_busyPackKey && !m_isOpeningPortal && !m_isCancellingPlan && !m_isResumingPlan &&
         !state.facts.pendingSubscriptionChangeTierKey;
}

// The counterpart for pack buttons: here a running tier operation blocks, while m_busyPackKey is
// left to performBuyTask() and the pack table. Together the two tests keep a plan operation and a
// pack checkout from starting over each other.
bool PlansView::packActionsEnabled(const PlansViewState& state) const {
  return !m_busyTierKey && !m_isOpeningPortal && !m_isCancellingPlan && !m_isResumingPlan &&
         !state.facts.pendingSubscriptionChangeTierKey;
}

void PlansView::setFlag(bool& flag, bool value) {
  // Setting the value it already has must not cost a rebuild of the whole panel.
  if (flag == value) return;
  flag = value;
  scheduleRedraw();
}

void PlansView::setBusyKey(std::optional<QString>& key, std::optional<QString> value) {
  if (key == value) return;
  key = std::move(value);
  scheduleRedraw();
}

void PlansView::scheduleRedraw() {
  // One rebuild after a burst of changes, and never inside the click handler of a button the rebuild replaces.
  if (m_redrawScheduled) return;
  // The flag stays set until redraw() clears it, so ten changes in one turn of the event loop
  // queue one call. If the view is destroyed first, Qt drops the queued call along with it.
  m_redrawScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // If a redraw has already run since this call was queued, the flag is clear and the panel
        // is up to date.
        if (m_redrawScheduled) redraw();
      },
      Qt::QueuedConnection);
}

// --- Actions --------------------------------------------------------------------------------------------------------

void PlansView::closeIfClosable() {
  // Closability is tested again at the click, against the current state, because the button may
  // have been built before the host's facts changed.
  if (m_host && model().isClosable()) m_host->dismiss();
}

// Routes a click on a tier row. Rows marked current, scheduled or unavailable do nothing, and the
// free tier goes straight to the host. When managing a subscription the host is only asked for the
// change; the operation starts after the user confirms it. In other contexts the checkout starts
// at once.
void PlansView::selectTier(const PlanTierRowModel& row) {
  if (!m_host) return;
  switch (row.action) {
    case PlanTierAction::current:
    case PlanTierAction::scheduled:
    case PlanTierAction::unavailable:
      return;
    case PlanTierAction::useFree:
      m_host->continueWithFreePlan();
      return;
    default:
      break;
  }
  if (hostState().facts.context == PlansDialogContext::manageSubscription) {
    // Nothing is changed yet. Once state() reports a pendingPlanChangeTierKey that matches a row,
    // showConfirmations() raises the dialog whose confirm button leads to performTierTask().
    m_host->requestPlanChange(row.tier.key);
    return;
  }
  performTierTask(row);
}

// Runs the checkout or plan change for one tier. The row is taken by value because the table or
// dialog it came from can be deleted by a redraw during the wait. Callers drop the returned task:
// QCoro starts it at once and lets it run on without an owner.
QCoro::Task<void> PlansView::performTierTask(PlanTierRowModel row) {
  if (!m_host) co_return;
  const PlansViewState state = hostState();
  // State is read again here because a click can arrive between a change and the queued redraw
  // that would disable the button.
  if (m_busyTierKey || !planActionsEnabled(state)) co_return;
  setBusyKey(m_busyTierKey, row.tier.key);
  // The view can be destroyed while the host works. After the co_await, members are reached
  // through this pointer, which is then null, and not through `this`.
  QPointer<PlansView> self(this);
  QPointer<PlansHost> host(m_host);
  const bool managing = state.facts.context == PlansDialogContext::manageSubscription;
  // The context decides the operation: manageSubscription changes the existing plan, and any other
  // context, or none, starts a new checkout.
  QCoro::Task<void> operation =
      managing ? host->changePlan(row.tier.key) : host->startSubscriptionCheckout(row.tier.key);
  co_await operation;
  if (self) self->setBusyKey(self->m_busyTierKey, std::nullopt);
}

void PlansView::buyPack(const BillingPack& pack) { performBuyTask(pack); }

// Follows the same pattern as performTierTask(): copy the argument, check, mark busy, await, then
// clear the mark if the view is still there. It returns without calling the host when the user has
// no paid plan, whatever the button showed.
QCoro::Task<void> PlansView::performBuyTask(BillingPack pack) {
  if (!m_host) co_return;
  const PlansViewState state = hostState();
  if (!state.facts.hasPaidPlan) co_return;
  if (m_busyPackKey || !packActionsEnabled(state)) co_return;
  setBusyKey(m_busyPackKey, pack.key);
  QPointer<PlansView> self(this);
  QCoro::Task<void> checkout = m_host->startCreditPackCheckout(pack.key);
  co_await checkout;
  if (self) self->setBusyKey(self->m_busyPackKey, std::nullopt);
}

// Runs inside the confirmation's own click handler. The host is told to withdraw the confirmation
// first; the redraw this may trigger is queued, so the modal is not deleted under its running
// handler. The cancellation itself then starts as a separate coroutine.
void PlansView::confirmPlanCancellation() {
  if (!m_host) return;
  m_host->setPlanCancellationConfirmationPresented(false);
  m_host->clearPendingPlanChange();
  runCancellation(QPointer<PlansView>(this));
}

// Takes the view as a guarded pointer parameter, which is kept in the coroutine's frame, so
// nothing after the wait depends on `this`. A second call while a cancellation or a tier operation
// is running returns at once. The other run functions that take a view work in the same way.
QCoro::Task<void> PlansView::runCancellation(QPointer<PlansView> self) {
  if (!self || !self->m_host || self->m_busyTierKey || self->m_isCancellingPlan) co_return;
  self->setFlag(self->m_isCancellingPlan, true);
  QCoro::Task<void> cancelling = self->m_host->cancelPlan();
  co_await cancelling;
  if (self) self->setFlag(self->m_isCancellingPlan, false);
}

void PlansView::dismissPlanCancellation() {
  if (!m_host) return;
  m_host->setPlanCancellationConfirmationPresented(false);
  m_host->clearPendingPlanChange();
}

// The host's pending change is cleared before the operation starts, so the next redraw is not
// asked to raise the same dialog again. performTierTask() gets its own copy of the row, as this
// reference points into the dialog's callback.
void PlansView::confirmPlanChange(const PlanTierRowModel& row) {
  if (!m_host) return;
  m_host->clearPendingPlanChange();
  performTierTask(row);
}

void PlansView::dismissPlanChange() {
  if (m_host) m_host->clearPendingPlanChange();
}

void PlansView::confirmPlanResume() {
  if (!m_host) return;
  m_host->setPlanResumeConfirmationPresented(false);
  runResumption(QPointer<PlansView>(this));
}

QCoro::Task<void> PlansView::runResumption(QPointer<PlansView> self) {
  // A resumption also waits for a cancellation to end, because the two would pull the same
  // subscription in opposite directions.
  if (!self || !self->m_host || self->m_busyTierKey || self->m_isCancellingPlan || self->m_isResumingPlan) co_return;
  self->setFlag(self->m_isResumingPlan, true);
  QCoro::Task<void> resuming = self->m_host->resumePlan();
  co_await resuming;
  if (self) self->setFlag(self->m_isResumingPlan, false);
}

void PlansView::dismissPlanResume() {
  if (m_host) m_host->setPlanResumeConfirmationPresented(false);
}

void PlansView::openPaymentPortal() { runPortal(QPointer<PlansView>(this)); }

// Opens the billing portal unless it is already being opened or a tier or pack operation is
// running. While m_isOpeningPortal is set, both action tests above return false, so tier and pack
// buttons are disabled too.
QCoro::Task<void> PlansView::runPortal(QPointer<PlansView> self) {
  if (!self || !self->m_host || self->m_isOpeningPortal || self->m_busyTierKey || self->m_busyPackKey) co_return;
  self->setFlag(self->m_isOpeningPortal, true);
  QCoro::Task<void> opening = self->m_host->openBillingPortal();
  co_await opening;
  if (self) self->setFlag(self->m_isOpeningPortal, false);
}

void PlansView::refreshPlanChange() { runRefresh(QPointer<PlansView>(this)); }

// Guards only against a second refresh. Its flag is not part of the tests for plan and pack
// actions, so a status refresh leaves those buttons as they are.
QCoro::Task<void> PlansView::runRefresh(QPointer<PlansView> self) {
  if (!self || !self->m_host || self->m_isRefreshingPlanChange) co_return;
  self->setFlag(self->m_isRefreshingPlanChange, true);
  QCoro::Task<void> refreshing = self->m_host->refreshPlanChangeStatus();
  co_await refreshing;
  if (self) self->setFlag(self->m_isRefreshingPlanChange, false);
}

// Needs only the host, so it goes on even if the view is destroyed. It sets no busy flag: loading
// and failure come back through the host's loadingContext and failedContext.
QCoro::Task<void> PlansView::runRetry(QPointer<PlansHost> host) {
  if (!host) co_return;
  QCoro::Task<void> retrying = host->retryPlansDialog();
  co_await retrying;
}

// Works like runRetry(), with progress and errors read from isLoadingPacks and packsErrorMessage
// on the next redraw.
QCoro::Task<void> PlansView::runPackReload(QPointer<PlansHost> host) {
  if (!host) co_return;
  QCoro::Task<void> loading = host->loadPacks();
  co_await loading;
}

// --- Drawing --------------------------------------------------------------------------------------------------------

void PlansView::redraw() {
  // Cleared before anything is built, so a change that arrives during the build can queue another
  // redraw.
  m_redrawScheduled = false;
  // One snapshot feeds the whole rebuild, so header, content, footer and confirmations can't
  // disagree about the state.
  const PlansViewState state = hostState();
  const PlansDialogModel model(state.facts);
  // The offset must be read before the old panel is deleted, because the scroll area goes with it.
  const int scrollPosition = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;

  // Confirmations are children of the view and not of the panel, so deleting the panel would leave
  // them behind. One that is already gone has a null pointer, and deleting null does nothing.
  for (const QPointer<QWidget>& confirmation : std::as_const(m_confirmations)) delete confirmation.data();
  m_confirmations.clear();
  delete m_panel;

  auto* panel = new PanelSurface;
  panel->setParent(this);
  panel->setObjectName(QStringLiteral("plans-dialog-panel"));
  panel->setAccessibleName(QStringLiteral("Plans and credits"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // layoutPanel() finds the parts by position: header at 0, scroll area at 1, footer at 2. A
  // widget added between them must be reflected there.
  layout->addWidget(makeHeader(model));

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(20, 20, 20, 20);
  contentLayout->setSpacing(20);
  contentLayout->addWidget(makeIntro());
  if (state.facts.hasPaidPlan) contentLayout->addWidget(makeAccountSummary(state, model));
  contentLayout->addWidget(makeSectionSelector(state));
  contentLayout->addWidget(makeSectionContent(state, model));
  contentLayout->addStretch(1);

  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("plans-dialog-scroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // An always visible bar takes the same width whether or not the content overflows, which is what
  // layoutPanel() subtracts when it measures the content.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  VornFoundation::styleDarkScrollBar(m_scroll->verticalScrollBar(), QStringLiteral("Plans"));
  // The scroll area and its content draw on the panel's own surface, not the application's window colour.
  QPalette surface = m_scroll->palette();
  surface.setColor(QPalette::Window, plans_look::panelSurface());
  surface.setColor(QPalette::Base, plans_look::panelSurface());
  m_scroll->setPalette(surface);
  VornFoundation::applyDarkScrollBars(m_scroll);
  m_scroll->viewport()->setPalette(surface);
  m_scroll->viewport()->setAutoFillBackground(true);
  content->setPalette(surface);
  content->setAutoFillBackground(true);
  m_scroll->setWidget(content);
  layout->addWidget(m_scroll, 1);
  layout->addWidget(makeFooter(state, model));

  m_panel = panel;
  // Needs m_panel set, the scroll area's content in place and all three layout items added, since
  // it measures each of them.
  layoutPanel();
  m_scroll->verticalScrollBar()->setValue(scrollPosition);
  // A child added to a view that is already visible stays hidden until it is shown explicitly.
  m_panel->show();
  // Comes last so that the modals are raised above the new panel.
  showConfirmations(state, model);
}

void PlansView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
}

void PlansView::layoutPanel() {
  if (!m_panel) return;
  // Keeps at least 20 points free on each side. If kIdealWidth is larger, a view 600 wide gives a
  // panel of 560 at x 20; a view narrower than 40 gives 0 rather than a negative width.
  const int width = std::min(kIdealWidth, std::max(0, this->width() - 40));
  // The scroll area is as tall as its content up to its limit; header and footer never scroll.
  QWidget* content = m_scroll->widget();
  // Text wraps in the width left beside the scroll bar. Measuring at the full panel width could
  // count too few lines and make the panel too short.
  const int contentWidth = std::max(0, width - m_scroll->verticalScrollBar()->sizeHint().width());
  const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                         : content->sizeHint().height();
  QLayout* layout = m_panel->layout();
  QWidget* header = layout->itemAt(0)->widget();
  QWidget* footer = layout->itemAt(2)->widget();
  const int footerHeight = footer->hasHeightForWidth() ? footer->heightForWidth(width) : footer->sizeHint().height();
  const int chrome = header->sizeHint().height() + footerHeight;
  // Takes the smallest of three heights. With 130 for header and footer and 300 of content, both
  // within the limits, a view 500 tall gives 430 at y 35. A view 400 tall caps the panel at 360,
  // and the scroll area absorbs the missing 70.
  const int height = std::min({kMaximumHeight, chrome + std::min(kScrollMaximumHeight, contentHeight),
                               std::max(0, this->height() - 40)});
  m_panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  // Confirmations cover the whole view, including the margin around the panel, so they must follow
  // each resize.
  for (const QPointer<QWidget>& confirmation : std::as_const(m_confirmations)) {
    if (confirmation) confirmation->setGeometry(rect());
  }
}

QWidget* PlansView::makeHeader(const PlansDialogModel& model) {
  auto* header = new HairlineBar(false);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(12);
  layout->addStretch(1);
  if (model.isClosable()) {
    layout->addWidget(new VornFoundation::IconButton(VornFoundation::IconButtonOptions{
        QStringLiteral("xmark"), VornFoundation::IconButtonVariant::plain, true,
        QStringLiteral("Close plans and credits"), QStringLiteral("plans-dialog-close"), [this] { closeIfClosable(); }}));
  } else {
    // Keeps the header's height when it holds no button.
    layout->addSpacing(36);
    // The 36 points of the absent button plus the 16-point margins above and below it make 68.
    header->setMinimumHeight(36 + 32);
  }
  return header;
}

QWidget* PlansView::makeIntro() {
  return vstack(8, {plans_look::label(QStringLiteral("Plans & Credits"), plans_look::titleFont(), plans_look::primaryText()),
                    wrapping(plans_look::label(QStringLiteral("Manage your monthly generation plan or add one-time "
                                                              "credits."),
                                               plans_look::bodyFont(), plans_look::secondaryText()))});
}

QWidget* PlansView::makeAccountSummary(const PlansViewState& state, const PlansDialogModel& model) {
  auto* card = new CardWidget(Palette::withOpacity(plans_look::raisedSurface(), 0.48),
                              Palette::withOpacity(plans_look::hairline(), 0.44), 0.5, 8);
  card->setObjectName(QStringLiteral("plans-dialog-account-summary"));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(16);
  QLabel* balance = plans_look::label(state.balanceText, plans_look::valueFont(), plans_look::primaryText());
  balance->setObjectName(QStringLiteral("plans-dialog-available-credits"));
  layout->addWidget(summaryBlock(QStringLiteral("AVAILABLE CREDITS"), balance), 0, Qt::AlignVCenter);
  layout->addWidget(summaryDivider(), 0, Qt::AlignVCenter);
  QLabel* plan = plans_look::label(model.currentPlanName(), plans_look::emphasisFont(), plans_look::primaryText());
  plan->setObjectName(QStringLiteral("plans-dialog-current-plan"));
  layout->addWidget(summaryBlock(QStringLiteral("CURRENT PLAN"), plan), 0, Qt::AlignVCenter);
  // The divider is added together with its block, so no stray line is left when there is no next
  // grant.
  if (const std::optional<QString> next = model.nextGrantText()) {
    layout->addWidget(summaryDivider(), 0, Qt::AlignVCenter);
    QLabel* grant = plans_look::label(*next, plans_look::secondaryFont(), plans_look::secondaryText());
    grant->setObjectName(QStringLiteral("plans-dialog-next-grant"));
    layout->addWidget(summaryBlock(QStringLiteral("NEXT PLAN GRANT"), grant), 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  layout->addSpacing(12);
  // The button is off while the portal opens, during a tier, pack, cancel or resume operation, and
  // while a subscription change is being processed. Only the portal's own flag makes it look busy.
  const bool enabled = !m_isOpeningPortal && !m_busyTierKey && !m_busyPackKey && !m_isCancellingPlan &&
                       !m_isResumingPlan && !state.facts.pendingSubscriptionChangeTierKey;
  layout->addWidget(footerButton(QStringLiteral("Payment & invoices"), ActionButtonRole::secondary,
                                 QStringLiteral("arrow.up.right"), enabled, m_isOpeningPortal,
                                 "plans-dialog-payment-and-invoices", [this] { openPaymentPortal(); }),
                    0, Qt::AlignVCenter);
  return card;
}

QWidget* PlansView::makeSectionSelector(const PlansViewState& state) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const bool paid = state.facts.hasPaidPlan;
  QPointer<PlansHost> host(m_host);
  const PlansDialogSection section = state.facts.section;
  // The control reads the section captured at build time and sends a choice to the host without
  // storing it here. The page changes when the host reports the new section and the view redraws.
  // Without a paid plan the Credit packs segment carries a lock, and the label beside it says why.
  auto* control = VornFoundation::SegmentedControlOf<PlansDialogSection>::make(
      {{PlansDialogSection::plans, QStringLiteral("Plans"), std::nullopt, false, std::nullopt},
       {PlansDialogSection::creditPacks, QStringLiteral("Credit packs"),
        paid ? std::nullopt : std::optional<QString>(QStringLiteral("lock")), !paid, std::nullopt}},
      VornFoundation::Binding<PlansDialogSection>([section] { return section; },
                                                  [host](const PlansDialogSection& chosen) {
                                                    if (host) host->selectSection(chosen);
                                                  }),
      154, false, 34, 48, QStringLiteral("plans-dialog-section-selector"));
  layout->addWidget(control, 0, Qt::AlignVCenter);
  if (!paid) {
    QLabel* reason = plans_look::label(QStringLiteral("Available with a paid plan"), plans_look::secondaryFont(),
                                       plans_look::secondaryText());
    reason->setObjectName(QStringLiteral("plans-credit-packs-locked-reason"));
    layout->addWidget(reason, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  return row;
}

// Picks the body by priority: loading, failure, then the selected section. The first two apply
// only while there are no tiers, so a reload keeps the known plans on screen instead of replacing
// them with a placeholder.
QWidget* PlansView::makeSectionContent(const PlansViewState& state, const PlansDialogModel& model) {
  const bool noTiers = model.sortedTiers().isEmpty();
  if (state.loadingContext && noTiers) return new PlansLoadingState;
  // A failure shows only if it belongs to the context now open, where no context counts as
  // upgrade. For example, a failed manageSubscription load stays hidden when the context is unset.
  if (state.failedContext && noTiers &&
      *state.failedContext == state.facts.context.value_or(PlansDialogContext::upgrade)) {
    return new PlansLoadFailureState([host = QPointer<PlansHost>(m_host)] { runRetry(host); });
  }
  if (state.facts.section == PlansDialogSection::creditPacks) {
    // The section can be creditPacks without a paid plan, so this case gets a locked page whose
    // action leads back to the plans.
    if (!state.facts.hasPaidPlan) {
      return makeCreditPacksLockedState([host = QPointer<PlansHost>(m_host)] {
        if (host) host->selectSection(PlansDialogSection::plans);
      });
    }
    return makeCreditPacksSection(state, model);
  }
  return makePlansSection(state, model);
}

QWidget* PlansView::makePlansSection(const PlansViewState& state, const PlansDialogModel& model) {
  QList<QWidget*> pieces;
  pieces.append(sectionHeader(QStringLiteral("More room for generation-heavy edits"), model.plansSectionSubtitle()));
  // The three callouts are tested independently, so more than one can appear, in this order above
  // the table.
  if (model.showsCancellationCallout()) {
    pieces.append(scheduledCallout("plans-cancellation-scheduled-callout", QStringLiteral("calendar.badge.checkmark"),
                                   plans_look::successGreen(), QStringLiteral("Cancellation scheduled"),
                                   model.cancellationCalloutMessage(), model.cancellationPillText()));
  }
  if (model.showsScheduledChangeCallout()) {
    pieces.append(scheduledCallout("plans-tier-change-scheduled-callout", QStringLiteral("calendar.badge.clock"),
                                   plans_look::accent(), QStringLiteral("Plan change scheduled"),
                                   model.scheduledChangeCalloutMessage(), model.scheduledChangePillText()));
  }
  if (model.showsProcessingCallout()) {
    CardWidget* card = calloutFrame("plans-change-processing-callout", plans_look::accent());
    auto* layout = static_cast<QHBoxLayout*>(card->layout());
    layout->addWidget(new plans_look::SymbolView(QStringLiteral("clock.arrow.circlepath"), plans_look::accent(), 18));
    QLabel* title =
        plans_look::label(model.processingCalloutTitle(), plans_look::calloutTitleFont(), plans_look::primaryText());
    title->setObjectName(QStringLiteral("plans-change-processing-title"));
    layout->addWidget(
        vstack(3, {title, wrapping(plans_look::label(
                              QStringLiteral("Your current plan remains active while billing confirms the change."),
                              plans_look::secondaryFont(), plans_look::secondaryText()))}),
        1);
    layout->addSpacing(12);
    // One flag both disables the button and marks it busy, so a second refresh can't be started
    // from it.
    layout->addWidget(footerButton(QStringLiteral("Refresh status"), ActionButtonRole::secondary,
                                   QStringLiteral("arrow.clockwise"), !m_isRefreshingPlanChange,
                                   m_isRefreshingPlanChange, "plans-refresh-change-status",
                                   [this] { refreshPlanChange(); }),
                      0, Qt::AlignVCenter);
    pieces.append(card);
  }
  // The table gets the busy tier's key apart from the general enabled flag, because
  // planActionsEnabled() does not cover a tier operation already in progress.
  pieces.append(new TierTable(TierTable::Options{model.tierRows(), model.showsStorage(), m_busyTierKey,
                                                 planActionsEnabled(state),
                                                 [this](const PlanTierRowModel& row) { selectTier(row); }}));
  return vstack(16, pieces);
}

QWidget* PlansView::makeCreditPacksSection(const PlansViewState& state, const PlansDialogModel& model) {
  QList<QWidget*> pieces;
  pieces.append(sectionHeader(QStringLiteral("Keep generation moving"),
                              QStringLiteral("Top up without changing your monthly plan.")));
  if (const std::optional<QString> context = model.generationContextText()) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("plans-credit-packs-generation-context"));
    line->setAccessibleName(*context);
    line->setMinimumHeight(30);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new plans_look::SymbolView(QStringLiteral("exclamationmark.triangle"),
                                                 plans_look::warningAmber(), 14));
    layout->addWidget(plans_look::label(*context, plans_look::digitsFont(), plans_look::secondaryText()), 1);
    pieces.append(line);
  }
  const QList<BillingPack>& packs = model.sortedPacks();
  // Packs already loaded win over both loading and error: a failed reload still shows the table.
  // With no packs, loading is tested before the error, so a retry replaces the old message. The
  // empty state is left for when there is neither.
  if (state.isLoadingPacks && packs.isEmpty()) {
    pieces.append(makeCreditPacksLoadingState());
  } else if (state.packsErrorMessage && packs.isEmpty()) {
    pieces.append(
        makeCreditPacksFailureState(*state.packsErrorMessage, [host = QPointer<PlansHost>(m_host)] { runPackReload(host); }));
  } else if (!packs.isEmpty()) {
    pieces.append(new CreditPackTable(CreditPackTable::Options{
        packs, m_busyPackKey, packActionsEnabled(state), [this](const BillingPack& pack) { buyPack(pack); }}));
  } else {
    pieces.append(makeCreditPacksEmptyState());
  }
  return vstack(16, pieces);
}

QWidget* PlansView::makeFooter(const PlansViewState& state, const PlansDialogModel& model) {
  auto* footer = new HairlineBar(true);
  auto* layout = new QHBoxLayout(footer);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(12);
  QLabel* note = wrapping(plans_look::label(model.footerNote(), plans_look::secondaryFont(), plans_look::secondaryText()));
  note->setObjectName(QStringLiteral("plans-dialog-footer-note"));
  // The note takes the spare width and wraps, so the footer grows taller in a narrow panel;
  // layoutPanel() therefore measures it at the actual width.
  layout->addWidget(note, 1, Qt::AlignVCenter);
  layout->addSpacing(16);
  const bool processing = state.facts.pendingSubscriptionChangeTierKey.has_value();
  ActionButton* action = nullptr;
  // At most one button is shown, chosen by the model. Resume and cancel only ask the host for a
  // confirmation; the work starts from the dialog that showConfirmations() raises. Both are
  // disabled while a tier operation, the portal, a cancellation or a pending change is in
  // progress.
  switch (model.footerAction()) {
    case PlansFooterAction::none:
      break;
    case PlansFooterAction::signOut:
      action = footerButton(QStringLiteral("Sign Out"), ActionButtonRole::ghost,
                            QStringLiteral("rectangle.portrait.and.arrow.right"), true, false, "plans-dialog-sign-out",
                            [host = QPointer<PlansHost>(m_host)] {
                              if (host) host->signOut();
                            });
      break;
    case PlansFooterAction::close:
      action = footerButton(QStringLiteral("Close"), ActionButtonRole::secondary, std::nullopt, true, false,
                            "plans-dialog-footer-close", [this] { closeIfClosable(); });
      break;
    case PlansFooterAction::resumePlan:
      action = footerButton(QStringLiteral("Resume plan"), ActionButtonRole::primary,
                            QStringLiteral("arrow.uturn.backward.circle"),
                            !m_busyTierKey && !m_isOpeningPortal && !m_isCancellingPlan && !m_isResumingPlan &&
                                !processing,
                            m_isResumingPlan, "plans-dialog-resume-plan", [host = QPointer<PlansHost>(m_host)] {
                              if (host) host->requestPlanResume();
                            });
      break;
    case PlansFooterAction::cancelPlan:
      action = footerButton(QStringLiteral("Cancel plan"), ActionButtonRole::destructive, QStringLiteral("xmark.circle"),
                            !m_busyTierKey && !m_isOpeningPortal && !m_isCancellingPlan && !processing,
                            m_isCancellingPlan, "plans-dialog-cancel-plan", [host = QPointer<PlansHost>(m_host)] {
                              if (host) host->requestPlanCancellation();
                            });
      break;
  }
  if (action) layout->addWidget(action, 0, Qt::AlignVCenter);
  return footer;
}

void PlansView::showConfirmations(const PlansViewState& state, const PlansDialogModel& model) {
  using VornFoundation::Surface::ConfirmationModal;
  using VornFoundation::Surface::ConfirmationModalOptions;
  // Puts a modal over the whole view and records it, so that layoutPanel() resizes it and the next
  // redraw deletes it. A modal raised later lies above the earlier ones if several are requested
  // at once.
  auto raise = [this](ConfirmationModal* modal, const char* identifier) {
    modal->setObjectName(QString::fromLatin1(identifier));
    modal->setGeometry(rect());
    modal->raise();
    modal->show();
    m_confirmations.append(modal);
  };
  if (state.isPlanCancellationConfirmationPresented) {
    raise(new ConfirmationModal(
              ConfirmationModalOptions{QStringLiteral("Cancel generation plan?"), model.cancelPlanMessage(),
                                       QStringLiteral("Cancel plan"), QStringLiteral("Cancel"),
                                       ActionButtonRole::destructive, QStringLiteral("trash"),
                                       [this] { confirmPlanCancellation(); }, [this] { dismissPlanCancellation(); }},
              this),
          "plans-cancel-plan-confirmation");
  }
  // A pending key for which the model returns no row raises no dialog.
  if (const std::optional<PlanTierRowModel> row = model.rowForTier(state.pendingPlanChangeTierKey)) {
    // The callbacks run long after this function has returned, so they capture their own copy of
    // the row instead of a reference to a local.
    const PlanTierRowModel shown = *row;
    raise(new ConfirmationModal(
              ConfirmationModalOptions{model.planChangeTitle(shown), model.planChangeMessage(shown),
                                       model.planChangeConfirmTitle(shown), QStringLiteral("Cancel"),
                                       ActionButtonRole::primary, std::nullopt,
                                       [this, shown] { confirmPlanChange(shown); }, [this] { dismissPlanChange(); }},
              this),
          "plans-change-plan-confirmation");
  }
  if (state.isPlanResumeConfirmationPresented) {
    raise(new ConfirmationModal(
              ConfirmationModalOptions{model.resumePlanTitle(), model.resumePlanMessage(), QStringLiteral("Resume plan"),
                                       QStringLiteral("Cancel"), ActionButtonRole::primary, std::nullopt,
                                       [this] { confirmPlanResume(); }, [this] { dismissPlanResume(); }},
              this),
          "plans-resume-plan-confirmation");
  }
}

}  // namespace vorn
