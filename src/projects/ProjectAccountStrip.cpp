/*
 * Turns account values into column models and draws them as a strip of up to two columns. The text
 * functions keep no state: each takes values and returns a string or a filled AccountColumnModel,
 * which the widgets then read. A change of account state reaches the screen through setColumns,
 * which replaces the column widgets instead of editing them. The row has no QLayout: place() asks
 * the columns for their required widths, picks a layout and sets their geometry by hand, and
 * painting relies on the layout it stored.
 */
#include "projects/ProjectAccountStrip.h"

#include "cloud/ProjectListState.h"
#include "design/foundation/VornIcon.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/ByteCountText.h"
#include "platform/MainThread.h"
#include "projects/ProjectListSections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// One gap for several uses: between a column's icon tile, texts and button, between stacked
// columns, and on each side of the divider. The layouts and the width sums both read it, so they
// change together.
constexpr int kColumnSpacing = 12;
constexpr int kIconTile = 24;
// Minimum button widths with and without a title. buttonOptions() applies them and requiredWidth()
// counts them, so both must use the same constants.
constexpr int kLabelledButtonWidth = 112;
constexpr int kSymbolButtonWidth = 28;
constexpr int kRowPadding = 12;
constexpr int kMeterWidth = 64;
constexpr int kMeterHeight = 4;

QColor stripMutedFill() { return Palette::surfaceHighlight(); }
QColor stripHairlineColor() { return Palette::withOpacity(Palette::borderSoft(), 0.7); }

QLabel* stripLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  QLabel* label = projectListLabel(text, role, color, parent);
  // QLabel guesses the format by default; fixing it to plain text shows markup characters in a
  // text as they are.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The strip's dates: the POSIX locale's month names whatever the user's locale, one for every call.
const QLocale& stripDateLocale() {
  static const QLocale posix = QLocale::c();
  return posix;
}

}  // namespace

namespace ProjectAccountText {

// The moment is moved to local time before its date is taken, so the day can differ from the
// stored one: 23:30 UTC on March 5 reads "Mar 6" at UTC+2.
QString shortDate(const QDateTime& date) {
  return stripDateLocale().toString(date.toLocalTime().date(), QStringLiteral("MMM d"));
}

std::optional<QString> creditsRenewalText(const std::optional<UserDTO>& user,
                                          const std::optional<QDateTime>& cancellationDate) {
  if (cancellationDate) return QStringLiteral("Cancels ") + shortDate(*cancellationDate);
  if (!user || !user->nextGrantAt) return std::nullopt;
  return QStringLiteral("Renews ") + shortDate(*user->nextGrantAt);
}

AccountColumnModel storageColumn(std::int64_t projectCount, std::int64_t bytesUsed,
                                 std::optional<std::int64_t> limitBytes, std::function<void()> onManage,
                                 std::function<void()> onViewPlans) {
  enum class Case { noLimit, noStorage, full, inUse };
  // The order of the tests matters. A missing limit is ruled out before it is dereferenced, and a
  // limit of zero or less before the meter divides by it, so both divisions below have a positive
  // divisor. With a limit of 100 bytes, 99 used gives inUse and 100 gives full.
  const Case which = !limitBytes          ? Case::noLimit
                     : *limitBytes <= 0   ? Case::noStorage
                     : bytesUsed >= *limitBytes ? Case::full
                                          : Case::inUse;
  AccountColumnModel model;
  model.title = QStringLiteral("Cloud Storage");
  model.accessibilityIdentifier = QStringLiteral("project-account-cloud-storage-strip");
  // A count of zero leaves the note absent, so the column makes no label for it; 1 gives "1
  // project" and 2 gives "2 projects".
  if (projectCount >= 1) {
    model.aux = QString::number(projectCount) + QStringLiteral(" project") +
                (projectCount == 1 ? QString() : QStringLiteral("s"));
  }
  model.systemImage = which == Case::full ? QStringLiteral("xmark.icloud") : QStringLiteral("icloud");
  model.iconTint = which == Case::full ? Palette::warning() : Palette::textSecondary();
  model.detailTint = Palette::textSecondary();
  // byteCountText writes "0 KB" for nothing, as the strip's used text asks.
  const QString used = byteCountText(bytesUsed);
  switch (which) {
    case Case::noLimit:
      model.detail = used + QStringLiteral(" used");
      break;
    case Case::noStorage: {
      const QString message = ProjectListState::noCloudStorageMessage(bytesUsed);
      // Only the first sentence fits the status line. In "No storage. Upgrade." the break is found
      // at 10, so the ten characters before it are kept and the full stop is put back. A message
      // without such a break is used whole.
      const qsizetype stop = message.indexOf(QStringLiteral(". "));
      model.detail = stop >= 0 ? message.left(stop) + QLatin1Char('.') : message;
      // Having no allowance is a neutral state until something is stored against it.
      if (bytesUsed >= 1) model.detailTint = Palette::warning();
      break;
    }
    case Case::full:
      model.detail = QStringLiteral("Full \u2014 ") + used + QStringLiteral(" of ") + byteCountText(*limitBytes) +
                     QStringLiteral(". Sync paused.");
      model.detailTint = Palette::warning();
      // The share is stored unclamped: 150 bytes of 100 gives 1.5. The meter clamps it for
      // drawing, and isMeterOver carries the warning colour, which also applies at exactly 1.
      model.meterFraction = double(bytesUsed) / double(*limitBytes);
      model.isMeterOver = true;
      break;
    case Case::inUse:
      model.detail = used + QStringLiteral(" of ") + byteCountText(*limitBytes);
      model.meterFraction = double(bytesUsed) / double(*limitBytes);
      break;
  }
  // Only one of the two callbacks ends up in the model: a full account is offered plans, while the
  // other three cases, a missing allowance included, lead to managing storage.
  AccountColumnModel::Action& action = model.action;
  if (which == Case::full) {
    action.title = QStringLiteral("View plans");
    action.systemImage = QStringLiteral("arrow.up.circle");
    action.role = VornFoundation::ActionButtonRole::primary;
    action.accessibilityLabel = QStringLiteral("View plans");
    action.accessibilityIdentifier = QStringLiteral("project-account-cloud-storage-view-plans-button");
    action.perform = std::move(onViewPlans);
  } else {
    action.title = QStringLiteral("Manage");
    action.systemImage = QStringLiteral("externaldrive.badge.icloud");
    action.role = VornFoundation::ActionButtonRole::secondary;
    action.accessibilityLabel = QStringLiteral("Manage cloud storage");
    action.accessibilityIdentifier = QStringLiteral("project-account-cloud-storage-manage-button");
    action.perform = std::move(onManage);
  }
  action.isEnabled = true;
  action.isLoading = false;
  return model;
}

QString cloudUnreachableText() {
  return QStringLiteral("Can't reach the cloud, so cloud projects may be missing. Trying again on its own.");
}

namespace {

// The storage column saying something of the cloud list in place of its usage, which would read as an empty cloud.
AccountColumnModel cloudListColumn(AccountColumnModel storage, const QString& image, const QColor& tint,
                                   const QString& text) {
  // Works on its own copy of the finished storage column and replaces only the icon, status line
  // and meter. Title, project note, button and identifier pass through untouched, so callers build
  // the column with storageColumn first.
  storage.systemImage = image;
  storage.iconTint = tint;
  storage.detail = text;
  storage.detailTint = tint;
  // Without a fraction AccountColumn creates no meter at all, so no bar of old usage stands beside
  // the message.
  storage.meterFraction.reset();
  storage.isMeterOver = false;
  return storage;
}

}  // namespace

AccountColumnModel cloudUnreachableColumn(AccountColumnModel storage) {
  return cloudListColumn(std::move(storage), QStringLiteral("icloud.slash"), Palette::warning(),
                         cloudUnreachableText());
}

QString cloudListLateText() {
  return QStringLiteral("Still waiting for the cloud, so cloud projects may be missing.");
}

AccountColumnModel cloudListLateColumn(AccountColumnModel storage) {
  return cloudListColumn(std::move(storage), QStringLiteral("icloud"), Palette::textSecondary(), cloudListLateText());
}

AccountColumnModel creditsColumn(const std::optional<QString>& creditBalanceText, std::optional<QString> renewal,
                                 bool isLoadingPlans, std::function<void()> onManage) {
  AccountColumnModel model;
  model.systemImage = QStringLiteral("sparkles.tv");
  model.iconTint = Palette::textSecondary();
  model.title = QStringLiteral("AI Credits");
  model.aux = std::move(renewal);
  model.detail = creditBalanceText.value_or(QStringLiteral("--")) + QStringLiteral(" available");
  model.detailTint = Palette::textSecondary();
  model.accessibilityIdentifier = QStringLiteral("project-account-status-strip");
  AccountColumnModel::Action& action = model.action;
  // Loading changes the title, the enabled state and the loading flag together. The accessibility
  // label stays "Manage AI credits", so the button keeps its spoken name meanwhile.
  action.title = isLoadingPlans ? QStringLiteral("Loading plans\u2026") : QStringLiteral("Manage");
  action.systemImage = QStringLiteral("creditcard");
  action.role = VornFoundation::ActionButtonRole::secondary;
  action.isEnabled = !isLoadingPlans;
  action.isLoading = isLoadingPlans;
  action.accessibilityLabel = QStringLiteral("Manage AI credits");
  action.accessibilityIdentifier = QStringLiteral("project-account-manage-credits-button");
  action.perform = std::move(onManage);
  return model;
}

QString fallbackDisplayName() { return QStringLiteral("Guest"); }

QString initials(const std::optional<UserDTO>& user) {
  const QString fallback = fallbackDisplayName().left(1).toUpper();
  if (!user) return fallback;
  const QString name = user->effectiveDisplayName();
  // A name of spaces alone is caught here, so the popover's helper receives only names with
  // something to take an initial from.
  if (name.trimmed().isEmpty()) return fallback;
  return VornFoundation::AccountProfilePopover::initials(name);
}

QString planLabel(const std::optional<UserDTO>& user, const std::optional<QDateTime>& cancellationDate) {
  QString label = QStringLiteral("No plan");
  // Each optional is tested before the next is reached through it. A tier name made of spaces
  // counts as missing and leaves "No plan".
  if (user && user->tier && user->tier->displayName && !user->tier->displayName->trimmed().isEmpty()) {
    label = *user->tier->displayName;
  }
  // The comparison is made on a lower-cased copy, so the shown text keeps its case: "Pro" becomes
  // "Pro plan", while "Team Plan" and "No plan" stay as they are.
  if (!label.toLower().endsWith(QStringLiteral("plan"))) label += QStringLiteral(" plan");
  if (cancellationDate) label += QStringLiteral(" \u00B7 Cancels ") + shortDate(*cancellationDate);
  return label;
}

// Compares the formatted text, not a number, so only exactly "0" and "--" get their own wording.
// "Pro plan" with "120" gives "Pro plan · 120 credits".
QString popoverStatus(const QString& planLabel, const QString& creditBalanceText) {
  QString credits;
  if (creditBalanceText == QStringLiteral("0")) {
    credits = QStringLiteral("No credits");
  } else if (creditBalanceText == QStringLiteral("--")) {
    credits = QStringLiteral("Credits unavailable");
  } else {
    credits = creditBalanceText + QStringLiteral(" credits");
  }
  return planLabel + QStringLiteral(" \u00B7 ") + credits;
}

}  // namespace ProjectAccountText

InlineAccountMeter::InlineAccountMeter(double fraction, bool isOver, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_isOver(isOver) {
  setObjectName(QStringLiteral("project-account-meter"));
  // The paint code draws from these constants and not from the widget's size, so the size has to
  // stay fixed.
  setFixedSize(kMeterWidth, kMeterHeight);
  // Presses on the bar go to the column beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A repaint is enough here, as the widget's size does not depend on its value.
void InlineAccountMeter::setValue(double fraction, bool isOver) {
  m_fraction = fraction;
  m_isOver = isOver;
  update();
}

double InlineAccountMeter::clampedFraction(double fraction) {
  // Checked before the clamp, because a NaN would pass through it and reach the painter. An
  // infinite share therefore draws as empty, not full, while 1.5 draws as 1.
  if (!std::isfinite(fraction)) return 0.0;
  return std::clamp(fraction, 0.0, 1.0);
}

QColor InlineAccountMeter::fillColor() const {
  return m_isOver ? Palette::withOpacity(Palette::warning(), 0.9) : Palette::withOpacity(Palette::tintBlue(), 0.9);
}

void InlineAccountMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double radius = kMeterHeight / 2.0;
  painter.setBrush(Palette::withOpacity(stripMutedFill(), 0.55));
  painter.drawRoundedRect(QRectF(0, 0, kMeterWidth, kMeterHeight), radius, radius);
  const double filled = kMeterWidth * drawnFraction();
  // With nothing to fill, the empty track stays as the whole picture.
  if (filled <= 0) return;
  painter.setBrush(fillColor());
  // A very short fill gets a smaller horizontal radius so its ends still meet: a share of 0.03 is
  // 1.92 wide and takes 0.96 in place of 2.
  painter.drawRoundedRect(QRectF(0, 0, filled, kMeterHeight), std::min(radius, filled / 2), radius);
}

AccountColumn::AccountColumn(AccountColumnModel model, bool showsActionLabel, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_showsActionLabel(showsActionLabel) {
  assertMainThread();
  // Read from m_model, since the initialiser list has already moved the parameter away.
  setObjectName(m_model.accessibilityIdentifier);
  setAccessibleName(m_model.title);
  auto* row = new QHBoxLayout(this);
  // The icon tile is painted, not laid out, so the left margin of 24 + 12 = 36 keeps the texts
  // clear of it.
  row->setContentsMargins(kIconTile + kColumnSpacing, 0, 0, 0);
  row->setSpacing(kColumnSpacing);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  m_title = stripLabel(m_model.title, VornTypography::body, Palette::textPrimary(), this);
  first->addWidget(m_title);
  // The note and the meter exist only if the model has them at construction; otherwise their
  // pointers stay null, which requiredWidth tests and users of auxLabel() and meter() must too. A
  // changed model needs a new column.
  if (m_model.aux) {
    m_aux = stripLabel(*m_model.aux, VornTypography::system11, Palette::textTertiary(), this);
    m_aux->setObjectName(QStringLiteral("project-account-column-aux"));
    first->addWidget(m_aux);
  }
  first->addStretch(1);
  texts->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(8);
  m_detail = stripLabel(m_model.detail, VornTypography::system11, m_model.detailTint, this);
  m_detail->setObjectName(QStringLiteral("project-account-column-detail"));
  second->addWidget(m_detail);
  if (m_model.meterFraction) {
    m_meter = new InlineAccountMeter(*m_model.meterFraction, m_model.isMeterOver, this);
    second->addWidget(m_meter, 0, Qt::AlignVCenter);
  }
  second->addStretch(1);
  texts->addLayout(second);
  row->addLayout(texts);
  row->addStretch(1);

  m_button = new VornFoundation::ActionButton(buttonOptions(), this);
  // Gives the button's purpose in words when only its symbol is shown.
  m_button->setToolTip(m_model.action.accessibilityLabel);
  row->addWidget(m_button, 0, Qt::AlignVCenter);
}

// Builds the button's whole state from the model and the label flag, for the constructor, for a
// change of label and as the base of the probe in requiredWidth. Hiding the title leaves the
// accessibility label in place.
VornFoundation::ActionButtonOptions AccountColumn::buttonOptions() const {
  VornFoundation::ActionButtonOptions options;
  options.title = m_showsActionLabel ? m_model.action.title : QString();
  options.role = m_model.action.role;
  options.systemImage = m_model.action.systemImage;
  options.size = VornFoundation::ActionButtonSize::compact;
  options.isEnabled = m_model.action.isEnabled;
  options.isLoading = m_model.action.isLoading;
  options.minimumWidth = m_showsActionLabel ? kLabelledButtonWidth : kSymbolButtonWidth;
  options.accessibilityLabel = m_model.action.accessibilityLabel;
  options.accessibilityIdentifier = m_model.action.accessibilityIdentifier;
  // Copied and not moved, because the options are built again whenever the label flag changes or a
  // width is measured.
  options.action = m_model.action.perform;
  return options;
}

void AccountColumn::setShowsActionLabel(bool shows) {
  // place() calls this on every resize, so an unchanged flag must not set the button up again.
  if (shows == m_showsActionLabel) return;
  m_showsActionLabel = shows;
  m_button->setOptions(buttonOptions());
  m_button->setToolTip(m_model.action.accessibilityLabel);
  updateGeometry();
}

// Answers for either button form whatever is shown now, so the row can compare layouts without
// switching them. The wider text line counts: lines of 150 and 180 with a symbol button need 24 +
// 12 + 180 + 12 + 28 = 256, and with a button 112 wide 340.
int AccountColumn::requiredWidth(bool showsActionLabel) const {
  // The 8 here and on the next line repeats the spacing the constructor gives the two text lines;
  // change them together.
  const int first = m_title->sizeHint().width() + (m_aux ? 8 + m_aux->sizeHint().width() : 0);
  const int second = m_detail->sizeHint().width() + (m_meter ? 8 + kMeterWidth : 0);
  int button = kSymbolButtonWidth;
  if (showsActionLabel) {
    VornFoundation::ActionButtonOptions labelled = buttonOptions();
    labelled.title = m_model.action.title;
    labelled.minimumWidth = kLabelledButtonWidth;
    // A parentless button that is measured and never shown. It finds titles wider than the
    // minimum, and its title is set above because buttonOptions() leaves it empty in the
    // symbol-only form.
    VornFoundation::ActionButton probe(labelled);
    button = std::max(kLabelledButtonWidth, probe.sizeHint().width());
  }
  return kIconTile + kColumnSpacing + std::max(first, second) + kColumnSpacing + button;
}

void AccountColumn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred on the column's height within the reserved left margin: at a height of 40 the tile
  // starts at 8.
  const QRectF tile(0, (height() - kIconTile) / 2.0, kIconTile, kIconTile);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(stripMutedFill(), 0.54));
  painter.drawEllipse(tile);
  VornIcon(m_model.systemImage, 12, m_model.iconTint).paint(painter, tile.center());
}

ProjectAccountRow::ProjectAccountRow(std::optional<AccountColumnModel> credits,
                                     std::optional<AccountColumnModel> storage, QWidget* parent)
    : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("project-account-row"));
  setAccessibleName(QStringLiteral("Account"));
  // The height follows from the width through heightForWidth, so a parent layout should not
  // stretch the row vertically.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setColumns(std::move(credits), std::move(storage));
}

void ProjectAccountRow::setColumns(std::optional<AccountColumnModel> credits,
                                   std::optional<AccountColumnModel> storage) {
  // The old columns are destroyed at once, so pointers taken from credits() or storage() end here
  // and must be fetched again. Both members get new values before anything below reads them.
  delete m_credits;
  delete m_storage;
  // Columns start with their labels on; place() turns them off if the width asks for it.
  m_credits = credits ? new AccountColumn(std::move(*credits), true, this) : nullptr;
  m_storage = storage ? new AccountColumn(std::move(*storage), true, this) : nullptr;
  for (AccountColumn* column : {m_credits, m_storage}) {
    // Qt does not show a child added to a visible parent by itself. Before the row's first show
    // nothing is needed, as the children appear with it.
    if (column && isVisible()) column->show();
  }
  place();
  updateGeometry();
}

ProjectAccountRow::Layout ProjectAccountRow::layoutForWidth(int width) const {
  // Any other layout therefore implies that both columns exist, which place() relies on when it
  // dereferences them.
  if (!m_credits || !m_storage) return Layout::stacked;
  const int divider = kColumnSpacing + 1 + kColumnSpacing;
  // The divider takes 12 + 1 + 12 = 25. If the columns need 340 and 320 with labels, and 256 and
  // 236 without, labels need 685 and symbols 517: a width of 600 gives symbols only and 500 gives
  // stacked.
  if (m_credits->requiredWidth(true) + divider + m_storage->requiredWidth(true) <= width) return Layout::sideBySide;
  if (m_credits->requiredWidth(false) + divider + m_storage->requiredWidth(false) <= width) {
    return Layout::sideBySideSymbolsOnly;
  }
  return Layout::stacked;
}

QSize ProjectAccountRow::sizeHint() const {
  int width = 0;
  if (m_credits && m_storage) {
    // The same sum layoutForWidth tests, so at its hinted width a row of two columns is side by
    // side with labels and the height below is that of one line.
    width = m_credits->requiredWidth(true) + 2 * kColumnSpacing + 1 + m_storage->requiredWidth(true);
  } else if (AccountColumn* only = m_credits ? m_credits : m_storage) {
    width = only->requiredWidth(true);
  }
  return QSize(width, heightForWidth(width));
}

QSize ProjectAccountRow::minimumSizeHint() const {
  // The one-line height: how high the row is at a given width is for heightForWidth to say.
  const int columnHeight = std::max(m_credits ? m_credits->sizeHint().height() : 0,
                                    m_storage ? m_storage->sizeHint().height() : 0);
  // A width of zero lets the parent make the row as narrow as it likes; the layouts adapt to it.
  return QSize(0, columnHeight + 2 * kRowPadding);
}

int ProjectAccountRow::heightForWidth(int width) const {
  const int columnHeight = std::max(m_credits ? m_credits->sizeHint().height() : 0,
                                    m_storage ? m_storage->sizeHint().height() : 0);
  const int count = (m_credits ? 1 : 0) + (m_storage ? 1 : 0);
  if (count == 0) return 2 * kRowPadding;
  if (layoutForWidth(width) != Layout::stacked) return columnHeight + 2 * kRowPadding;
  // Each stacked column is counted at the taller one's height, so the result is never less than
  // the columns take. Two columns 40 high give 80 + 12 + 24 = 116, against 64 side by side.
  return count * columnHeight + (count - 1) * kColumnSpacing + 2 * kRowPadding;
}

void ProjectAccountRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Runs after new columns and on each resize. It stores the layout first, since paintEvent reads it
// to decide on the divider.
void ProjectAccountRow::place() {
  m_layout = layoutForWidth(width());
  const int inner = std::max(0, width());
  if (m_layout == Layout::stacked) {
    int y = kRowPadding;
    for (AccountColumn* column : {m_credits, m_storage}) {
      if (!column) continue;
      // Brings the title back after a symbol-only layout, before the height is measured.
      column->setShowsActionLabel(true);
      const int height = column->sizeHint().height();
      column->setGeometry(0, y, inner, height);
      y += height + kColumnSpacing;
    }
  } else {
    const bool labels = m_layout == Layout::sideBySide;
    m_credits->setShowsActionLabel(labels);
    m_storage->setShowsActionLabel(labels);
    const int height = std::max(m_credits->sizeHint().height(), m_storage->sizeHint().height());
    // Equal halves pinned to the outer edges, with the rounding left in the gap: at 600 each is
    // 287 wide and storage starts at 313, so the middle at 300 stays free for the divider.
    const int half = (inner - 2 * kColumnSpacing - 1) / 2;
    m_credits->setGeometry(0, kRowPadding, half, height);
    m_storage->setGeometry(inner - half, kRowPadding, half, height);
  }
  // The divider belongs to the row, so a new layout needs a repaint even where the row's size is
  // unchanged.
  update();
}

void ProjectAccountRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor hairline = stripHairlineColor();
  painter.fillRect(QRectF(0, 0, width(), 0.5), hairline);
  painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), hairline);
  if (m_layout != Layout::stacked && m_credits && m_storage) {
    // Half a unit wide and centred: at a width of 600 it runs from 299.75 to 300.25.
    const double x = width() / 2.0 - 0.25;
    painter.fillRect(QRectF(x, m_credits->y() + 2, 0.5, m_credits->height() - 4), hairline);
  }
}

}  // namespace vorn
