/*
 * Assembles the credits panel: a header over an account summary and a filtered activity list.
 * Balance and ledger come from the service; the user, the callbacks and the button state come from
 * the options. The service's signals carry no data into the view: scheduleRedraw merges them into
 * one queued redraw that reads everything again. More pages are requested when the list reaches
 * its last row, or when a newly chosen filter leaves nothing visible. Showing the view refreshes
 * balance and ledger, and hiding it cancels the token given to the balance refresh.
 */
#include "billing/views/CreditsHistoryView.h"

#include "billing/CreditBalanceService.h"
#include "billing/views/CreditHistoryListView.h"
#include "billing/views/CreditHistoryLook.h"
#include "billing/views/CreditHistoryStatusView.h"
#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

using namespace credit_history_look;

constexpr int kSummaryWidth = 252;
constexpr int kHeaderHeight = 78;
// How long a new balance takes to count to, at full effects.
constexpr double kBalanceCountSeconds = 0.22;
constexpr double kPanelRadius = 12;

// A line of the border tone `thickness` thick across (or down) its layout slot.
class Hairline final : public QWidget {
 public:
  Hairline(Qt::Orientation orientation, double opacity, QWidget* parent = nullptr)
      : QWidget(parent), m_orientation(orientation), m_opacity(opacity) {
    // The line is decoration, so mouse events pass through to whatever lies behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
      // Widget sizes are whole numbers, so the slot is 1 thick while paintEvent fills just half of
      // it.
      setFixedHeight(1);
      setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
      setFixedWidth(1);
      setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF line = m_orientation == Qt::Horizontal ? QRectF(0, 0, width(), 0.5) : QRectF(0, 0, 0.5, height());
    painter.fillRect(line, Palette::withOpacity(border(), m_opacity));
  }

 private:
  Qt::Orientation m_orientation;
  double m_opacity;
};

// The account column's wash behind its content.
class SummaryColumn final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(raisedSurface(), 0.52));
  }
};

// The key of a filter's segment, used both when the segments are built and when the binding
// reports the selection; the two must agree for the right segment to light up.
QString filterValue(CreditActivityFilter filter) { return creditActivityFilterRawValue(filter); }

}  // namespace

// Must run on the main thread. m_service is read from m_options because the options parameter has
// already been moved from. It may be null: the view then shows dashes for the balance and an empty
// history.
CreditsHistoryView::CreditsHistoryView(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_service(m_options.service) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.dialog.credits.history"));
  // Leaves the corners outside the rounded panel of paintEvent see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(new Hairline(Qt::Horizontal, 0.42));
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(makeSummaryColumn());
  body->addWidget(new Hairline(Qt::Vertical, 0.42));
  body->addWidget(makeActivityColumn(), 1);
  column->addLayout(body, 1);

  if (m_service) {
    // One handler serves all five signals, since a redraw reads the whole state again whichever of
    // them fired. Passing this as the context ends the connections when the view is destroyed.
    const auto redrawOnChange = [this] { scheduleRedraw(); };
    connect(m_service, &CreditBalanceService::balanceChanged, this, redrawOnChange);
    connect(m_service, &CreditBalanceService::ledgerEntriesChanged, this, redrawOnChange);
    connect(m_service, &CreditBalanceService::nextLedgerCursorChanged, this, redrawOnChange);
    connect(m_service, &CreditBalanceService::ledgerLoadingChanged, this, redrawOnChange);
    connect(m_service, &CreditBalanceService::ledgerErrorMessageChanged, this, redrawOnChange);
  }
  // Comes last because the redraw functions write through the label, button and list pointers that
  // the make functions set. It also fills the panel from what the service already holds, before
  // any signal arrives.
  redraw();
}

// Stops the balance refresh that showEvent started, in case the view is destroyed without having
// been hidden first.
CreditsHistoryView::~CreditsHistoryView() { m_appearance.cancel(); }

QWidget* CreditsHistoryView::makeHeader() {
  auto* header = new QWidget;
  header->setFixedHeight(kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 0, 24, 0);
  row->setSpacing(16);
  auto* titleBlock = new QWidget;
  auto* titles = new QVBoxLayout(titleBlock);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(4);
  titles->addWidget(label(QStringLiteral("Credits"), VornTypography::pageTitle.font(), primaryText()));
  titles->addWidget(label(QStringLiteral("AI generation usage"), VornTypography::caption.font(), secondaryText()));
  // A fixed vertical policy keeps the two lines together at their natural height, centred in the
  // header and not spread over it.
  titleBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row->addWidget(titleBlock, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addSpacing(48);
  return header;
}

// Creates the summary's widgets with empty texts and stores their pointers. redrawSummary and
// redrawButtons fill them in, so neither may run before this has.
QWidget* CreditsHistoryView::makeSummaryColumn() {
  auto* summary = new SummaryColumn;
  summary->setObjectName(QStringLiteral("editor.dialog.credits.summary"));
  summary->setAccessibleName(QStringLiteral("Credit account summary"));
  summary->setFixedWidth(kSummaryWidth);
  auto* column = new QVBoxLayout(summary);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);

  // Blocks whose lines come and go: a hidden line takes no spacing with it.
  auto* balanceBlock = new QVBoxLayout;
  balanceBlock->setSpacing(8);
  auto* figure = new QVBoxLayout;
  figure->setSpacing(3);
  m_balance = label(QString(), VornTypography::system30Bold.font(), secondaryText());
  m_balance->setObjectName(QStringLiteral("editor.dialog.credits.balance"));
  // A new balance counts from the one shown to it.
  m_shownBalance = new VornFoundation::EasedValue(m_balance, QVariant());
  // Each step of a count writes the rounded figure to the label. An invalid value stands for an
  // unknown balance and is skipped, so it can't overwrite the dashes that redrawSummary shows.
  m_shownBalance->setOnStep([this] {
    if (m_shownBalance->value().isValid()) m_balance->setText(formattedCreditCount(qRound64(m_shownBalance->number())));
  });
  figure->addWidget(m_balance);
  figure->addWidget(label(QStringLiteral("credits available"), VornTypography::system15.font(), primaryText()));
  balanceBlock->addLayout(figure);
  m_updated = label(QString(), VornTypography::system10.font(), secondaryText());
  m_updated->setObjectName(QStringLiteral("editor.dialog.credits.updated"));
  balanceBlock->addWidget(m_updated);
  column->addLayout(balanceBlock);

  column->addSpacing(20);
  column->addWidget(new Hairline(Qt::Horizontal, 0.38));
  column->addSpacing(20);

  m_planName = label(QString(), VornTypography::system15Medium.font(), primaryText());
  m_planName->setObjectName(QStringLiteral("editor.dialog.credits.plan"));
  m_monthly = label(QString(), VornTypography::caption.font(), mutedText());
  m_nextGrant = label(QString(), VornTypography::caption.font(), secondaryText());
  auto* planBlock = new QVBoxLayout;
  planBlock->setSpacing(8);
  planBlock->addWidget(m_planName);
  planBlock->addWidget(m_monthly);
  planBlock->addWidget(m_nextGrant);
  column->addLayout(planBlock);

  column->addSpacing(20);
  column->addWidget(new Hairline(Qt::Horizontal, 0.38));
  column->addSpacing(20);

  m_explanation = label(QString(), VornTypography::caption.font(), secondaryText());
  m_explanation->setObjectName(QStringLiteral("editor.dialog.credits.explanation"));
  // Wrapping keeps the sentences inside the 204 that remain of the 252 column after its two
  // margins of 24.
  m_explanation->setWordWrap(true);
  column->addWidget(m_explanation);
  column->addSpacing(20);
  // Takes the spare height, which holds the two buttons at the bottom of the column.
  column->addStretch(1);

  // Both buttons start with default options; redrawButtons gives them their titles, actions and
  // state.
  m_buyButton = new VornFoundation::ActionButton({});
  m_manageButton = new VornFoundation::ActionButton({});
  column->addWidget(m_buyButton, 0, Qt::AlignLeft);
  column->addSpacing(8);
  column->addWidget(m_manageButton, 0, Qt::AlignLeft);
  return summary;
}

QWidget* CreditsHistoryView::makeActivityColumn() {
  auto* activity = new QWidget;
  auto* column = new QVBoxLayout(activity);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(16);
  auto* filterRow = new QHBoxLayout;
  filterRow->setSpacing(16);
  filterRow->addWidget(label(QStringLiteral("Activity"), VornTypography::headline.font(), primaryText()));
  filterRow->addStretch(1);

  // One segment per filter, keyed by the filter's raw value so that the binding can turn a
  // selection back into a filter.
  VornFoundation::SegmentedControlOptions filter;
  for (CreditActivityFilter each : kCreditActivityFilters)
    filter.segments.append({filterValue(each), creditActivityFilterLabel(each), std::nullopt, false, std::nullopt});
  // The binding keeps no copy of the choice: it reads m_filter and writes through
  // setActivityFilter. A click and a call from code therefore take the same path and can't
  // disagree.
  filter.selection = VornFoundation::Binding<QVariant>([this] { return QVariant(filterValue(m_filter)); },
                                                       [this](const QVariant& value) {
                                                         const std::optional<CreditActivityFilter> chosen =
                                                             creditActivityFilterFromRawValue(value.toString());
                                                         // A value that names no filter is dropped, and the
                                                         // current filter stays.
                                                         if (chosen) setActivityFilter(*chosen);
                                                       });
  filter.segmentWidth = 68;
  filter.fillWidth = false;
  filter.height = 30;
  filter.minSegmentWidth = 48;
  filter.accessibilityIdentifier = QStringLiteral("editor.dialog.credits.activity-filter");
  m_filterControl = new VornFoundation::SegmentedControl(std::move(filter));
  filterRow->addWidget(m_filterControl);
  column->addLayout(filterRow);

  auto* area = new QWidget;
  m_listArea = new QStackedLayout(area);
  m_status = new CreditHistoryStatusView(QString(), QString());
  m_status->setObjectName(QStringLiteral("editor.dialog.credits.status"));
  m_list = new CreditHistoryListView;
  m_list->setObjectName(QStringLiteral("editor.dialog.credits.activity-list"));
  // Connects scrolling to paging: the list reports its last row here, and loadNextPageIfNeeded
  // decides whether that calls for another page.
  m_list->onLastRowShown = [this](const CreditHistoryRow& row) { loadNextPageIfNeeded(row); };
  auto* statusHolder = new QWidget;
  auto* statusColumn = new QVBoxLayout(statusHolder);
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusColumn->addWidget(m_status);
  // Absorbs the spare height, so the status stays near the top of the area and isn't centred in
  // all of it.
  statusColumn->addStretch(1);
  // The order of these two calls sets the page indexes: redrawList selects 0 for the status and 1
  // for the list.
  m_listArea->addWidget(statusHolder);
  m_listArea->addWidget(m_list);
  column->addWidget(area, 1);
  return activity;
}

void CreditsHistoryView::setManagePlanLoading(bool loading) {
  // An unchanged flag returns early. Otherwise the buttons alone are redrawn, since nothing else
  // here reads it.
  if (m_options.isManagePlanLoading == loading) return;
  m_options.isManagePlanLoading = loading;
  redrawButtons();
}

void CreditsHistoryView::setUser(const std::optional<UserDTO>& user) {
  // An equal user is ignored, so passing the same one again costs no redraw.
  if (m_options.user == user) return;
  m_options.user = user;
  redrawSummary();
}

void CreditsHistoryView::setActivityFilter(CreditActivityFilter filter) {
  assertMainThread();
  // Choosing the current filter again neither redraws nor asks for pages. A new filter first
  // updates the control, then shows what the loaded entries offer, and only then looks for more
  // pages if none of them match.
  if (m_filter == filter) return;
  m_filter = filter;
  if (m_filterControl) m_filterControl->refresh();
  redrawList();
  // Started and left to run: its pages land in the service whether or not this view is still there.
  loadMoreUntilVisible();
}

// Converted from the ledger on each call and not cached, so the rows reflect the entries that the
// service holds at that moment.
QList<CreditHistoryRow> CreditsHistoryView::allRows() const {
  return m_service ? creditHistoryRows(m_service->ledgerEntries()) : QList<CreditHistoryRow>();
}

QList<CreditHistoryRow> CreditsHistoryView::visibleRows() const {
  return visibleCreditHistoryRows(allRows(), m_filter);
}

// The checks run in order of priority. Loading wins over an error left by an earlier try, and both
// count only while there are no entries at all; with visible rows, redrawList shows them as the
// list's footer instead. Entries that the filter hides completely give noMatchingActivity, not
// empty.
CreditsHistoryView::ListState CreditsHistoryView::listState() const {
  const bool noRows = !m_service || m_service->ledgerEntries().isEmpty();
  if (noRows && m_service && m_service->isLoadingLedger()) return ListState::loading;
  if (noRows && m_service && m_service->ledgerErrorMessage()) return ListState::failed;
  if (noRows) return ListState::empty;
  if (CreditHistorySection::sections(visibleRows()).isEmpty()) return ListState::noMatchingActivity;
  return ListState::list;
}

// An unknown balance takes the secondary tone, a negative one such as -5 turns red, and zero or
// more takes the primary tone.
QColor CreditsHistoryView::balanceColor() const {
  const std::optional<qint64> balance = m_service ? m_service->balance() : std::nullopt;
  if (!balance) return secondaryText();
  return *balance < 0 ? red() : primaryText();
}

std::optional<QString> CreditsHistoryView::lastUpdatedText() const {
  return m_service ? creditBalanceUpdatedText(m_service->balanceRecord()) : std::nullopt;
}

void CreditsHistoryView::loadNextPageIfNeeded(const CreditHistoryRow& row) {
  const QList<CreditHistoryRow> visible = visibleRows();
  // Ignores a report for a row that is no longer the last visible one, for example after the
  // filter or the entries have changed. The comparison uses filtered rows, so the last visible row
  // needn't be the ledger's last entry.
  if (visible.isEmpty() || row.id != visible.last().id) return;
  if (!m_service || !m_service->canLoadMoreLedger()) return;
  m_service->loadMoreLedger();
}

// Fetches page after page until a row matches the filter, the ledger ends, or a page fails or
// changes nothing. It is needed because a filter that hides every loaded row leaves the list
// empty, with no last row to trigger paging. With 50 entries loaded and none matching, one page is
// fetched; if that brings a match, the next pass returns.
QCoro::Task<void> CreditsHistoryView::loadMoreUntilVisible() {
  // The view or the service may be destroyed while the coroutine is suspended. These pointers then
  // become null, so both are tested after the wait before they are used, and the members are
  // reached through self.
  QPointer<CreditsHistoryView> self(this);
  QPointer<CreditBalanceService> service(m_service);
  while (self && service) {
    if (!self->visibleRows().isEmpty()) co_return;
    // Without a cursor there is no further page. A load already running was started elsewhere, so
    // the loop ends here and doesn't wait for it or start a second one.
    if (!service->nextLedgerCursor() || service->isLoadingMoreLedger() || service->isLoadingLedger()) co_return;
    // The entry count and cursor are noted before the load, because the service will have replaced
    // them by the time the page is in.
    const qsizetype listed = service->ledgerEntries().size();
    const std::optional<QString> cursor = service->nextLedgerCursor();
    QCoro::Task<void> page = service->loadMoreLedger();
    co_await page;
    // A failed page keeps the cursor and clears the service's flag, so nothing else would end the loop: stop at the
    // first page that failed or brought nothing new, and leave further tries to the list's own paging.
    if (!service || service->ledgerErrorMessage()) co_return;
    // Both must be unchanged to count as no progress. A page may add no entries and still move the
    // cursor, and then the next page is worth asking for.
    if (service->ledgerEntries().size() == listed && service->nextLedgerCursor() == cursor) co_return;
  }
}

void CreditsHistoryView::scheduleRedraw() {
  // One redraw after the service's writes of one step (an operation sets its entries, cursor and flag without a
  // pause between them), so the list never shows, or pages from, a half-written state.
  if (m_redrawScheduled) return;
  m_redrawScheduled = true;
  // Queued on this object, so the call waits for the event loop and is dropped if the view is
  // destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the redraw, so a change signalled while it runs schedules another one and
        // isn't lost.
        m_redrawScheduled = false;
        redraw();
      },
      Qt::QueuedConnection);
}

void CreditsHistoryView::redraw() {
  redrawSummary();
  redrawButtons();
  redrawList();
}

void CreditsHistoryView::redrawSummary() {
  const std::optional<qint64> balance = m_service ? m_service->balance() : std::nullopt;
  if (!balance) {
    // Jumping to an invalid value makes the next balance count as a first one, so it appears at
    // once and doesn't count up from an outdated figure. The dashes are written directly, since
    // the step handler ignores invalid values.
    m_shownBalance->jumpTo(QVariant());
    m_balance->setText(QStringLiteral("--"));
  } else if (!m_shownBalance->value().isValid()) {
    // The first balance read is shown as it is.
    m_shownBalance->jumpTo(double(*balance));
  } else {
    // Only a change between two known balances is animated: with 100 shown and 250 read, the label
    // runs through the values between them.
    m_shownBalance->animateTo(double(*balance), VornFoundation::presenceMilliseconds(kBalanceCountSeconds));
  }
  setLabelColor(m_balance, balanceColor());
  const std::optional<QString> updated = lastUpdatedText();
  m_updated->setText(updated.value_or(QString()));
  // Hidden as well as emptied, because a visible empty label would still take up a line. The
  // monthly and next grant lines below follow the same rule.
  m_updated->setVisible(updated.has_value());

  const CreditAccountSummary summary = CreditAccountSummary::from(m_options.user);
  // The plan line is never hidden, so it needs a text of its own when no plan name is known.
  m_planName->setText(summary.planName.value_or(QStringLiteral("Plan unavailable")));
  const std::optional<QString> monthly = summary.monthlyCreditsText();
  m_monthly->setText(monthly.value_or(QString()));
  m_monthly->setVisible(monthly.has_value());
  const std::optional<QString> next = summary.nextGrantText();
  m_nextGrant->setText(next.value_or(QString()));
  m_nextGrant->setVisible(next.has_value());
}

// Builds complete options for both buttons on each call, so no field keeps a value from an earlier
// state. While isManagePlanLoading is set both buttons are disabled, but just the first one shows
// that it is loading.
void CreditsHistoryView::redrawButtons() {
  const bool purchasable = m_options.canPurchaseCreditPacks;
  const bool loading = m_options.isManagePlanLoading;
  VornFoundation::ActionButtonOptions buy;
  buy.title = purchasable ? QStringLiteral("Buy credits") : QStringLiteral("View paid plans");
  buy.role = VornFoundation::ActionButtonRole::primary;
  buy.systemImage = purchasable ? QStringLiteral("plus") : QStringLiteral("arrow.up.right");
  buy.size = VornFoundation::ActionButtonSize::compact;
  buy.isEnabled = !loading;
  buy.isLoading = loading;
  buy.minimumWidth = 130;
  buy.accessibilityLabel =
      purchasable ? QStringLiteral("Buy generation credits") : QStringLiteral("View paid generation plans");
  buy.accessibilityIdentifier = QStringLiteral("editor.dialog.credits.buy-credits");
  // The same callback serves both titles, so what a click opens is decided by the callback and not
  // by this view.
  buy.action = m_options.onBuyCredits;
  m_buyButton->setOptions(std::move(buy));

  VornFoundation::ActionButtonOptions manage;
  manage.title = QStringLiteral("Manage plan");
  manage.role = VornFoundation::ActionButtonRole::text;
  manage.systemImage = QStringLiteral("gearshape");
  manage.size = VornFoundation::ActionButtonSize::compact;
  manage.isEnabled = !loading;
  manage.isLoading = false;
  manage.minimumWidth = 130;
  manage.accessibilityLabel = QStringLiteral("Manage generation plan");
  manage.accessibilityIdentifier = QStringLiteral("editor.dialog.credits.manage-plan");
  manage.action = m_options.onManagePlan;
  m_manageButton->setOptions(std::move(manage));

  m_explanation->setText(purchasable
                             ? QStringLiteral("Credits are used for AI generation. Editing and export are included.")
                             : QStringLiteral("Choose a paid plan to add credits. Editing and export are included."));
}

// Shows one of the two stacked pages for the current state. Every state but list puts its message
// in the status view and returns early; the list state goes on to build sections and an optional
// footer.
void CreditsHistoryView::redrawList() {
  const ListState state = listState();
  switch (state) {
    case ListState::loading:
      m_status->setContent(QStringLiteral("Loading credit history…"), QStringLiteral("clock"));
      break;
    case ListState::failed:
      // listState returns failed only when the service exists and holds a message, so both
      // dereferences have something to read.
      m_status->setContent(*m_service->ledgerErrorMessage(), QStringLiteral("exclamationmark.triangle"));
      break;
    case ListState::empty:
      m_status->setContent(QStringLiteral("No credit history yet."), QStringLiteral("list.bullet.rectangle"));
      break;
    case ListState::noMatchingActivity:
      m_status->setContent(QStringLiteral("No matching activity."),
                           QStringLiteral("line.3.horizontal.decrease.circle"));
      break;
    case ListState::list:
      break;
  }
  if (state != ListState::list) {
    m_listArea->setCurrentIndex(0);
    // The hidden list is emptied as well, so it holds no rows from an earlier filter or ledger.
    m_list->setContent({}, std::nullopt, std::nullopt);
    return;
  }
  QList<CreditHistoryRow> visible = visibleRows();
  // Read here because visible is moved from below. listState found sections among these rows, so
  // there is a last one, and m_service can't be null for the same reason.
  const QString lastRowID = visible.last().id;
  std::optional<CreditHistoryListView::Footer> footer;
  // Loading wins over an error, so the message of a failed page gives way while another try runs.
  // With neither, the footer stays absent.
  if (m_service->isLoadingMoreLedger()) {
    footer = CreditHistoryListView::Footer{QStringLiteral("Loading more history…"), QStringLiteral("clock")};
  } else if (m_service->ledgerErrorMessage()) {
    footer =
        CreditHistoryListView::Footer{*m_service->ledgerErrorMessage(), QStringLiteral("exclamationmark.triangle")};
  }
  m_list->setContent(CreditHistorySection::sections(std::move(visible)), lastRowID, footer);
  m_listArea->setCurrentIndex(1);
}

void CreditsHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back from being minimised is no new showing.
  if (event->spontaneous() || !m_service) return;
  // Ends any refresh still tied to the previous showing, then gives this one a new token, since
  // the old one is now cancelled.
  m_appearance.cancel();
  m_appearance = CancellationToken();
  // Both at once, so that neither half of the panel waits for the other; an operation already running elsewhere
  // returns at once.
  m_service->refresh(m_appearance);
  m_service->refreshLedger();
}

void CreditsHistoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising the window causes a spontaneous hide. It must not cancel the refresh, because
  // showEvent ignores the matching show and so wouldn't start it again.
  if (event->spontaneous()) return;
  // Only the balance's retries stop; a ledger load runs to its end.
  m_appearance.cancel();
}

void CreditsHistoryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  // Inset by half the 0.75 pen, so the outline lies inside the widget and isn't cut at its edge.
  panel.addRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), kPanelRadius, kPanelRadius);
  painter.fillPath(panel, panelSurface());
  painter.setPen(QPen(Palette::withOpacity(border(), 0.58), 0.75));
  painter.drawPath(panel);
}

}  // namespace vorn
