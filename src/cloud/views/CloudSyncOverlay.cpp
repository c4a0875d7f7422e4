/*
 * Builds the 280-point details panel for cloud sync out of a CloudSyncPresentation and an optional
 * SyncState. CloudSyncOverlayModel::select turns the two into one model, and the header, body and
 * footer are then drawn from that model together with the presentation's figures. A new
 * presentation goes through setPresentation, which stores both values first, selects the model
 * again, refreshes the header, replaces the body and rebuilds the footer when its content differs.
 * Button clicks travel the other way, from the footer through CloudSyncOverlay::perform to the
 * callbacks held in the presentation. Relative times, dates and the retry countdown read one
 * injected clock, with the system's UTC time as the fallback.
 */
#include "cloud/views/CloudSyncOverlay.h"

#include "cloud/views/CloudSyncGlyphModel.h"
#include "cloud/views/CloudViewPieces.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/MeterBar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/ByteCountText.h"
#include "platform/MainThread.h"
#include "platform/RelativeTimePhrase.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using Action = CloudSyncOverlayModel::Action;
using Figures = CloudSyncOverlayModel::Figures;

constexpr VornTypography::Role kTitleType{VornTypography::Family::system,     12,    VornTypography::Weight::semibold,
                                          VornTypography::TextStyle::callout, false, false};
constexpr VornTypography::Role kValueType{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                          VornTypography::TextStyle::caption, false, true};
// kLabelType and kMutedValueType differ only in their last flag, as do kSmallType and
// kSmallDigitsType, so a change of size or weight in one of a pair belongs in the other too.
constexpr VornTypography::Role kLabelType{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kMutedValueType{
    VornTypography::Family::system,     11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption, false, true};
constexpr VornTypography::Role kSmallType{VornTypography::Family::system,      10,    VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption2, false, false};
constexpr VornTypography::Role kSmallDigitsType{
    VornTypography::Family::system,      10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, true};

// Neutral leaves the switch and takes the final return, which also gives a value outside the enum
// a readable colour.
QColor emphasisColor(CloudSyncOverlayModel::Emphasis emphasis) {
  switch (emphasis) {
    case CloudSyncOverlayModel::Emphasis::warning:
      return Palette::warning();
    case CloudSyncOverlayModel::Emphasis::danger:
      return Palette::danger();
    case CloudSyncOverlayModel::Emphasis::neutral:
      break;
  }
  return Palette::textPrimary();
}

// A 1-point line in the muted colour, between the figures and the footer and inside some figure blocks.
class CloudOverlayRule final : public QWidget {
 public:
  explicit CloudOverlayRule(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    // The line is decoration only, so it lets mouse events through to what lies beneath and stays
    // out of the accessibility tree.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    VornFoundation::setAccessibilityHidden(this, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(Palette::textTertiary(), 0.26));
  }
};

// "Label ... value", read as one element.
QWidget* figureRow(const QString& label, const QString& value, bool isMuted, std::optional<QColor> valueColor,
                   QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QLabel* name = cloudViewText(label, kLabelType, Palette::textSecondary(), row);
  name->setObjectName(QStringLiteral("editor.cloud-overlay.figure-label"));
  name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The stretch of 1 here against 0 for the value gives the label all spare width while the value
  // keeps its own. Both align to the top, so a label taller than its value still starts level with
  // it.
  layout->addWidget(name, 1, Qt::AlignTop);
  QLabel* shown = cloudViewLine(value, isMuted ? kMutedValueType : kValueType,
                                valueColor.value_or(isMuted ? Palette::textTertiary() : Palette::textPrimary()), row);
  shown->setObjectName(QStringLiteral("editor.cloud-overlay.figure-value"));
  layout->addWidget(shown, 0, Qt::AlignTop | Qt::AlignRight);
  // Joins both texts into one name on the row, such as "Your cloud, 6 GB of 10 GB", so the value
  // is heard with its meaning.
  row->setAccessibleName(label + QStringLiteral(", ") + value);
  return row;
}

// A sync time is stamped by the back end's clock or by another computer's, either of which may run ahead of this
// one's: a moment still to come is told as now, so that a sync never reads as one that has not happened yet.
QString syncedPhrase(const QDateTime& moment, const QDateTime& now) {
  return relativeTimePhrase(std::min(moment, now), now);
}

// A missing fraction becomes 0.0 with the second option set to true, so progress that is unknown
// stays distinct from progress that is really zero.
QWidget* uploadBar(std::optional<double> fraction, QWidget* parent) {
  auto* bar = new VornFoundation::Surface::MeterBar({fraction.value_or(0.0), !fraction.has_value(), 3.0}, parent);
  bar->setObjectName(QStringLiteral("editor.cloud-overlay.upload-progress"));
  return bar;
}

// Explains the meter's shares with swatches of one blue at different opacities. It carries no
// figures of its own, so it is hidden from accessibility; the rows around it hold the numbers.
QWidget* meterLegend(bool showsIncoming, QWidget* parent) {
  auto* legend = new QWidget(parent);
  legend->setObjectName(QStringLiteral("editor.cloud-overlay.meter-legend"));
  VornFoundation::setAccessibilityHidden(legend, true);
  auto* layout = new QHBoxLayout(legend);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const auto item = [&](double opacity, const QString& text) {
    auto* entry = new QWidget(legend);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // Declared inside the lambda because nothing else needs it. It adds no signals, slots or
    // properties, which is why it does without Q_OBJECT; moc does not handle local classes.
    class Swatch final : public QWidget {
     public:
      Swatch(QColor color, QWidget* p) : QWidget(p), m_color(std::move(color)) { setFixedSize(7, 7); }

     protected:
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
      }

     private:
      QColor m_color;
    };
    row->addWidget(new Swatch(Palette::withOpacity(Palette::tintBlue(), opacity), entry));
    row->addWidget(cloudViewLine(text, kSmallType, Palette::textTertiary(), entry));
    layout->addWidget(entry);
  };
  item(0.95, QStringLiteral("This project"));
  // The middle entry appears only during an upload, when the meter also has an incoming share. The
  // last entry's wording is shortened in that case.
  if (showsIncoming) item(0.35, QStringLiteral("Uploading"));
  item(0.3, showsIncoming ? QStringLiteral("Other projects") : QStringLiteral("Your other projects"));
  layout->addStretch(1);
  return legend;
}

QWidget* paragraph(const QString& text, const QColor& color, QWidget* parent) {
  QLabel* label = cloudViewText(text, kLabelType, color, parent);
  label->setObjectName(QStringLiteral("editor.cloud-overlay.paragraph"));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// Each share is a fraction of the account's limit, not of the space used. With a limit of 10 GB, 2
// GB in this project, 6 GB in the account and 1 GB incoming, the shares are 0.2, 0.1 and 0.4.
std::optional<QuotaMeterBarOptions> cloudAccountMeterOptions(const CloudSyncPresentation& presentation,
                                                             std::int64_t incomingBytes) {
  // Turns away a missing, zero or negative limit before it becomes the divisor below. Callers get
  // no options and draw no meter.
  if (!presentation.storageLimitBytes || *presentation.storageLimitBytes < 1) return std::nullopt;
  const double limit = double(*presentation.storageLimitBytes);
  // An unknown project size counts as 0, which puts the whole account's usage into the share of
  // the other projects.
  const std::int64_t mine = presentation.projectBytesUsed.value_or(0);
  const std::int64_t account = presentation.accountBytesUsed;
  QuotaMeterBarOptions options;
  options.usedFraction = double(mine) / limit;
  options.incomingFraction = double(std::max<std::int64_t>(incomingBytes, 0)) / limit;
  // The project's figure can be larger than the account's if the two were not taken at the same
  // moment; the clamp then shows no other projects instead of a negative share.
  options.othersFraction = double(std::max<std::int64_t>(account - mine, 0)) / limit;
  // Exactly at the limit already counts as over. Incoming bytes play no part here, only what the
  // account holds now.
  options.isOver = account >= *presentation.storageLimitBytes;
  return options;
}

QString cloudUsageText(const CloudSyncPresentation& presentation) {
  const QString used = byteCountText(presentation.accountBytesUsed);
  // Uses the same limit test as cloudAccountMeterOptions, so the text names a limit exactly when a
  // meter can be drawn.
  if (!presentation.storageLimitBytes || *presentation.storageLimitBytes < 1) return used + QStringLiteral(" used");
  return used + QStringLiteral(" of ") + byteCountText(*presentation.storageLimitBytes);
}

QString cloudUploadProgressText(const CloudSyncPresentation& presentation) {
  // A total below one byte means there is no size to report yet, so the uploaded count is left out
  // as well.
  if (presentation.totalUploadBytes < 1) return QStringLiteral("Preparing\u2026");
  return byteCountText(presentation.uploadedBytes) + QStringLiteral(" of ") +
         byteCountText(presentation.totalUploadBytes);
}

QString cloudSyncDateText(const QDateTime& moment, const QDateTime& now) {
  // A fixed locale keeps month names and AM/PM in English, matching the English words joined to
  // them below.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  // As with the relative phrase: never a time still to come.
  const QDateTime local = std::min(moment, now).toLocalTime();
  const QString time = english.toString(local.time(), QStringLiteral("h:mm AP"));
  // Counts calendar days in local time, not spans of 24 hours: a sync at 23:50 seen at 00:10 is
  // one day old and reads "Yesterday". Because the moment was capped at now, it cannot land on a
  // later date than today.
  const qint64 days = local.date().daysTo(now.toLocalTime().date());
  if (days == 0) return QStringLiteral("Today at ") + time;
  if (days == 1) return QStringLiteral("Yesterday at ") + time;
  return english.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") + time;
}

// ---- Countdown ----------------------------------------------------------------------------------------------------

CloudRetryCountdownRow::CloudRetryCountdownRow(std::optional<QDateTime> deadline, CloudSyncClock now, QWidget* parent)
    : QWidget(parent), m_deadline(std::move(deadline)), m_now(std::move(now)), m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("editor.cloud-overlay.retry-countdown"));
  // Only the interval is set here. showEvent starts the timer and hideEvent stops it, so a hidden
  // row causes no wakeups.
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, &CloudRetryCountdownRow::tick);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Without a deadline the row hides itself explicitly, so showing its parent does not bring it
  // back. m_value stays null, and tick and shownText both check for that.
  if (!m_deadline) {
    hide();
    return;
  }
  layout->addWidget(cloudViewLine(QStringLiteral("Next attempt"), kLabelType, Palette::textSecondary(), this), 1);
  m_value = cloudViewLine(QString(), kValueType, Palette::textPrimary(), this);
  m_value->setObjectName(QStringLiteral("editor.cloud-overlay.retry-countdown-value"));
  layout->addWidget(m_value, 0, Qt::AlignRight);
  // Fills in the text before the first show, so the row's size hint and shownText are right from
  // the start.
  tick();
}

QString CloudRetryCountdownRow::countdownText(const QDateTime& deadline, const QDateTime& now) {
  // Works in milliseconds so that the rounding up below sees partial seconds. The difference is
  // between instants, so the two times may be in different time zones.
  const double seconds = double(now.msecsTo(deadline)) / 1000.0;
  // Covers a deadline that is exactly now as well as one already past.
  if (!(seconds > 0)) return QStringLiteral("any moment now");
  // Rounding up means "in 0:00" is never shown: 0.2 seconds left gives "in 0:01", and 64.2 seconds
  // give 65, shown as "in 1:05". Minutes are not folded into hours, so 3700 seconds read "in
  // 61:40".
  const qint64 whole = qint64(std::ceil(seconds));
  return QStringLiteral("in %1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString CloudRetryCountdownRow::shownText() const { return m_value ? m_value->text() : QString(); }

void CloudRetryCountdownRow::tick() {
  if (!m_deadline || !m_value) return;
  const QString text = countdownText(*m_deadline, m_now ? m_now() : QDateTime::currentDateTimeUtc());
  m_value->setText(text);
  // The accessible name repeats the whole sentence and is renewed with the label, so both tell the
  // same time.
  setAccessibleName(QStringLiteral("Next attempt, ") + text);
}

void CloudRetryCountdownRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_deadline) return;
  // The text may be stale after a spell hidden, so it is refreshed at once instead of after the
  // timer's first second.
  tick();
  m_timer->start();
}

void CloudRetryCountdownRow::hideEvent(QHideEvent* event) {
  m_timer->stop();
  QWidget::hideEvent(event);
}

// ---- Footer -------------------------------------------------------------------------------------------------------

CloudSyncOverlayFooter::CloudSyncOverlayFooter(CloudSyncOverlayModel model,
                                               std::function<void(CloudSyncOverlayModel::Action)> perform,
                                               QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
  setObjectName(QStringLiteral("editor.cloud-overlay.footer"));
  const qsizetype count = m_model.actions.size();
  for (qsizetype i = 0; i < count; ++i) {
    const Action action = m_model.actions[i];
    // Buttons are created once, in the model's order, and later only moved between layouts. The
    // enabled test singles out the last one: the others are always enabled, and the last follows
    // isTrailingActionEnabled.
    auto* button = new VornFoundation::ActionButton(
        {CloudSyncOverlayModel::label(action), CloudSyncOverlayModel::buttonRole(action), std::nullopt, QImage(),
         VornFoundation::ActionButtonSize::mini, i + 1 < count || m_model.isTrailingActionEnabled, false, 0.0, false,
         std::nullopt, CloudSyncOverlayModel::accessibilityIdentifier(action),
         [perform, action] {
           if (perform) perform(action);
         }},
        this);
    m_buttons.append(button);
  }
  // The footnote takes the place where the leading buttons would be, so with two or more buttons
  // the label is not created at all.
  if (count < 2 && m_model.footnote) {
    m_footnote = cloudViewText(*m_model.footnote, kSmallType, Palette::textQuaternary(), this);
    m_footnote->setObjectName(QStringLiteral("editor.cloud-overlay.footnote"));
  }
  // Starts as a row. m_stacked is already false, but the null m_layout lets this first call past
  // the early return in arrange.
  arrange(false);
}

// Reads the layout instead of m_buttons, since a column shows the main button first. Stretches and
// spacings have no widget and the footnote is no ActionButton, so the cast drops them.
QList<VornFoundation::ActionButton*> CloudSyncOverlayFooter::shownButtons() const {
  QList<VornFoundation::ActionButton*> shown;
  for (int i = 0; i < m_layout->count(); ++i) {
    if (auto* button = qobject_cast<VornFoundation::ActionButton*>(m_layout->itemAt(i)->widget())) shown << button;
  }
  return shown;
}

// Adds up size hints, not current widths, which in a column would be stretched. Two buttons of 100
// and 90 points give 190 + 6 + 8 = 204.
int CloudSyncOverlayFooter::rowWidth() const {
  int width = 0;
  for (VornFoundation::ActionButton* button : m_buttons) width += button->sizeHint().width();
  return width + 6 * std::max<int>(0, int(m_buttons.size()) - 1) + 8;
}

void CloudSyncOverlayFooter::arrange(bool stacked) {
  // fitWidth runs on every resize, so an unchanged shape returns here without touching the layout.
  if (m_layout && stacked == m_stacked) return;
  m_stacked = stacked;
  // A widget can have only one layout, so the old one has to go before the new one is made.
  // Deleting it does not delete the buttons or the footnote, which are children of the footer.
  delete m_layout;
  if (!stacked) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const qsizetype count = m_buttons.size();
    if (count >= 2) {
      for (qsizetype i = 0; i + 1 < count; ++i) row->addWidget(m_buttons[i], 0, Qt::AlignVCenter);
    } else if (m_footnote) {
      row->addWidget(m_footnote, 1, Qt::AlignVCenter);
    }
    row->addStretch(0);
    row->addSpacing(2);  // with the row's spacing on both sides, the 8-point gap before the main button
    // The main button is the last in the model's order, and the stretch before it pushes it to the
    // trailing edge. The count test guards a footer that has only a footnote.
    if (count >= 1) row->addWidget(m_buttons.last(), 0, Qt::AlignVCenter);
    m_layout = row;
  } else {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // last() needs a non-empty list: the column is asked for only by fitWidth, and only with two
    // buttons or more. Actions ordered Remove, Try Now come out as Try Now above Remove.
    column->addWidget(m_buttons.last());
    for (qsizetype i = 0; i + 1 < m_buttons.size(); ++i) column->addWidget(m_buttons[i]);
    m_layout = column;
  }
  // Sets the fill option and the size policy in both directions, so a return from column to row
  // also undoes the stretched look.
  for (qsizetype i = 0; i < m_buttons.size(); ++i) {
    VornFoundation::ActionButtonOptions options = m_buttons[i]->options();
    options.fillWidth = stacked;
    m_buttons[i]->setOptions(options);
    m_buttons[i]->setSizePolicy(stacked ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The row and the column differ in height, so the parent layout has to ask for the size hint
  // again.
  updateGeometry();
}

QSize CloudSyncOverlayFooter::sizeHint() const { return m_layout ? m_layout->sizeHint() : QWidget::sizeHint(); }

QSize CloudSyncOverlayFooter::minimumSizeHint() const {
  QSize hint = sizeHint();
  // A width of 0 lets the parent make the footer narrower than its row. resizeEvent then sees that
  // width and stacks the buttons, keeping the row's width from becoming a lower bound.
  hint.setWidth(0);
  return hint;
}

void CloudSyncOverlayFooter::fitWidth(int width) {
  // A row that fits exactly stays a row. With one button or none there is nothing to stack, so the
  // first arrangement stands.
  if (m_buttons.size() >= 2) arrange(rowWidth() > width);
}

void CloudSyncOverlayFooter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitWidth(event->size().width());
}

// ---- Overlay ------------------------------------------------------------------------------------------------------

CloudSyncOverlay::CloudSyncOverlay(CloudSyncPresentation presentation, std::optional<SyncState> state,
                                   CloudSyncClock now, QWidget* parent)
    : QWidget(parent),
      m_presentation(std::move(presentation)),
      m_state(std::move(state)),
      m_now(std::move(now)),
      m_model(CloudSyncOverlayModel::select(m_presentation, m_state)) {
  // The initialiser list selects m_model from m_presentation and m_state after both were moved
  // into place, so those two members must stay declared before it.
  assertMainThread();
  setObjectName(QStringLiteral("editor.cloud-overlay"));
  setAccessibleName(QStringLiteral("Cloud sync details"));
  setFixedWidth(kWidth);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(12, 12, 12, 12);
  m_layout->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // This icon only fills the place; applyHeader sets the real one before the constructor ends. The
  // same goes for the two empty labels.
  m_symbol = new CloudViewSymbol(VornIcon(QStringLiteral("icloud"), 14, Palette::textSecondary()), QSize(18, 18), this);
  header->addWidget(m_symbol, 0, Qt::AlignVCenter);
  m_title = cloudViewLine(QString(), kTitleType, Palette::textPrimary(), this);
  m_title->setObjectName(QStringLiteral("editor.cloud-overlay.title"));
  header->addWidget(m_title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  m_detail = cloudViewLine(QString(), kSmallDigitsType, Palette::textTertiary(), this);
  m_detail->setObjectName(QStringLiteral("editor.cloud-overlay.detail"));
  header->addWidget(m_detail, 0, Qt::AlignVCenter);
  m_layout->addLayout(header);

  // The order sets the panel's layout: on the first run the body and then the footer are appended
  // below the header.
  applyHeader();
  rebuildBody();
  rebuildFooter();
}

void CloudSyncOverlay::setPresentation(CloudSyncPresentation presentation, std::optional<SyncState> state) {
  assertMainThread();
  m_presentation = std::move(presentation);
  m_state = std::move(state);
  CloudSyncOverlayModel model = CloudSyncOverlayModel::select(m_presentation, m_state);
  // Has to be compared before m_model is overwritten. When only figures change, as during an
  // upload, the footer's buttons stay the same objects and keep their focus and pressed state.
  // They still reach the newest callbacks, because perform reads m_presentation at the time of the
  // click.
  const bool footerChanged = model.actions != m_model.actions ||
                             model.isTrailingActionEnabled != m_model.isTrailingActionEnabled ||
                             model.footnote != m_model.footnote;
  m_model = std::move(model);
  applyHeader();
  rebuildBody();
  if (footerChanged) rebuildFooter();
}

QDateTime CloudSyncOverlay::now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

std::optional<QString> CloudSyncOverlay::detailText() const {
  return detailText(m_model.detail, m_presentation, now());
}

// Takes everything it needs as arguments, so the text can be worked out without a widget. No
// result means that the label is hidden, not shown empty.
std::optional<QString> CloudSyncOverlay::detailText(const CloudSyncOverlayModel::Detail& detail,
                                                    const CloudSyncPresentation& presentation, const QDateTime& now) {
  using Kind = CloudSyncOverlayModel::Detail::Kind;
  switch (detail.kind) {
    case Kind::phrase:
      return detail.phrase;
    case Kind::relativeLastSynced:
      if (!presentation.lastSyncedAt) return std::nullopt;
      return syncedPhrase(*presentation.lastSyncedAt, now);
    // Can end without text twice: when no fraction is known, and when the fraction yields no
    // percentage.
    case Kind::uploadPercent: {
      const std::optional<double> fraction = presentation.progressFraction();
      if (!fraction) return std::nullopt;
      const std::optional<int> percent = cloudSyncPercent(*fraction);
      if (!percent) return std::nullopt;
      return QString::number(*percent) + QLatin1Char('%');
    }
    case Kind::retryAttempt:
      // Attempts count from 1, so 0 shows nothing and 2 reads "attempt 2".
      if (presentation.retryAttempt < 1) return std::nullopt;
      return QStringLiteral("attempt ") + QString::number(presentation.retryAttempt);
    case Kind::none:
      break;
  }
  return std::nullopt;
}

void CloudSyncOverlay::perform(CloudSyncOverlayModel::Action action) {
  assertMainThread();
  CloudSyncOverlayModel::perform(m_presentation, m_state, action);
}

void CloudSyncOverlay::applyHeader() {
  // The symbol comes from the sync state and the pending move's fraction, while the title and its
  // colour come from the model.
  const CloudSyncGlyphModel glyph = CloudSyncGlyphModel::make(m_state, m_presentation.pendingMoveFraction);
  m_symbol->setIcon(VornIcon(glyph.systemImage, 14, cloudSyncTintColor(glyph.tint)));
  m_title->setText(m_model.title);
  setCloudViewTextColor(m_title, emphasisColor(m_model.emphasis));
  const std::optional<QString> detail = detailText();
  m_detail->setText(detail.value_or(QString()));
  m_detail->setVisible(detail.has_value());
}

void CloudSyncOverlay::rebuildBody() {
  // The new body is filled completely before it replaces the old one, so the panel never passes
  // through a state with half its rows.
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("editor.cloud-overlay.body"));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const bool emphasised = m_model.emphasis != CloudSyncOverlayModel::Emphasis::neutral;
  for (qsizetype i = 0; i < m_model.paragraphs.size(); ++i) {
    // Only the first paragraph takes the warning or danger colour; those after it stay secondary.
    // When signed out, the reason is coloured and the reassurance is not.
    const QColor color = i == 0 && emphasised ? emphasisColor(m_model.emphasis) : Palette::textSecondary();
    layout->addWidget(paragraph(m_model.paragraphs[i], color, body));
  }
  addFigures(layout);
  // Swapping in place keeps the body between header and footer. Adding the new one at the end
  // would put it below a footer that was not rebuilt. Deleting the old body also ends any
  // countdown row and its timer.
  if (m_body) {
    // The layout hands back the old body's item, which is ours to delete.
    delete m_layout->replaceWidget(m_body, body);
    delete m_body;
  } else {
    m_layout->addWidget(body);
  }
  m_body = body;
  // Hides a body that got neither paragraphs nor figures, so it leaves no empty gap in the panel.
  body->setVisible(layout->count() > 0);
}

void CloudSyncOverlay::addFigures(QVBoxLayout* layout) {
  // The layout is already installed on the body, so this is the body itself, and rows made below
  // are its children and go when it is replaced.
  QWidget* parent = layout->parentWidget();
  const CloudSyncPresentation& p = m_presentation;
  const auto rule = [&] { layout->addWidget(new CloudOverlayRule(parent)); };
  // Leaves the row out when the project's size is unknown, instead of showing a misleading zero.
  // The extra bytes serve the upload case, which shows the size to come.
  const auto projectRow = [&](std::int64_t extra, const QString& label) {
    if (p.projectBytesUsed)
      layout->addWidget(figureRow(label, byteCountText(*p.projectBytesUsed + extra), false, {}, parent));
  };
  const auto usageRow = [&] {
    // Matches the over test of the meter: at the limit the row loses its muted look and takes the
    // warning colour.
    const bool full = p.storageLimitBytes && *p.storageLimitBytes >= 1 && p.accountBytesUsed >= *p.storageLimitBytes;
    layout->addWidget(figureRow(QStringLiteral("Your cloud"), cloudUsageText(p), !full,
                                full ? std::optional<QColor>(Palette::warning()) : std::nullopt, parent));
  };
  const auto meter = [&](std::int64_t incoming) {
    if (const std::optional<QuotaMeterBarOptions> options = cloudAccountMeterOptions(p, incoming)) {
      auto* bar = new QuotaMeterBar(*options, parent);
      bar->setObjectName(QStringLiteral("editor.cloud-overlay.account-meter"));
      layout->addWidget(bar);
    }
  };
  // Needs a usable limit and an account still below it, so at or over the limit the meter stands
  // without a legend.
  const auto legend = [&](bool showsIncoming) {
    if (p.storageLimitBytes && *p.storageLimitBytes >= 1 && p.accountBytesUsed < *p.storageLimitBytes)
      layout->addWidget(meterLegend(showsIncoming, parent));
  };
  const auto lastSynced = [&](const QString& label, bool relative) {
    if (!p.lastSyncedAt) return;
    const QString value =
        relative ? syncedPhrase(*p.lastSyncedAt, now()) : cloudSyncDateText(*p.lastSyncedAt, now());
    layout->addWidget(figureRow(label, value, true, {}, parent));
  };
  const auto waiting = [&] {
    if (p.pendingUploadBytes >= 1)
      layout->addWidget(
          figureRow(QStringLiteral("Waiting to upload"), byteCountText(p.pendingUploadBytes), false, {}, parent));
  };

  switch (m_model.figures) {
    case Figures::synced:
      projectRow(0, QStringLiteral("This project"));
      meter(0);
      legend(false);
      usageRow();
      break;
    case Figures::uploading: {
      auto* progress = new QWidget(parent);
      auto* stack = new QVBoxLayout(progress);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(8);
      stack->addWidget(uploadBar(p.uploadFraction, progress));
      stack->addWidget(figureRow(QStringLiteral("Uploading"), cloudUploadProgressText(p), true, {}, progress));
      layout->addWidget(progress);
      rule();
      // Adds the whole upload to the size already stored: 200 MB plus an upload of 50 MB reads as
      // 250 MB.
      projectRow(p.totalUploadBytes, QStringLiteral("This project, once it lands"));
      // The meter's incoming share is only what is still to be sent, so 20 MB done of 50 MB leaves
      // 30 MB. The clamp covers an uploaded count that passes the total.
      meter(std::max<std::int64_t>(p.totalUploadBytes - p.uploadedBytes, 0));
      legend(true);
      break;
    }
    case Figures::offline:
      rule();
      projectRow(0, QStringLiteral("This project"));
      usageRow();
      break;
    case Figures::overQuota:
      meter(0);
      projectRow(0, QStringLiteral("This project"));
      usageRow();
      break;
    case Figures::lastSyncedOnly:
      rule();
      lastSynced(QStringLiteral("Last synced"), false);
      break;
    case Figures::retrying:
      rule();
      // Passes on the clock function itself, not a reading of it, because the row asks it again at
      // every tick.
      if (p.nextRetryAt) layout->addWidget(new CloudRetryCountdownRow(p.nextRetryAt, m_now, parent));
      lastSynced(QStringLiteral("Last synced"), true);
      waiting();
      break;
    case Figures::pendingUploadOnly:
      rule();
      waiting();
      break;
    case Figures::firstPush:
      layout->addWidget(uploadBar(p.progressFraction(), parent));
      usageRow();
      break;
    case Figures::readOnly:
      rule();
      if (p.lastPushedFromHereAt) {
        layout->addWidget(figureRow(QStringLiteral("Last synced from this computer"),
                                    syncedPhrase(*p.lastPushedFromHereAt, now()), true, {}, parent));
      }
      // Work this computer holds that the cloud does not: its last change never went out.
      if (p.hasPendingChanges) {
        layout->addWidget(figureRow(QStringLiteral("Not in the cloud"), QStringLiteral("This computer's last change"),
                                    false, Palette::warning(), parent));
      }
      break;
  }
}

void CloudSyncOverlay::rebuildFooter() {
  // m_rule is a plain pointer and must be cleared by hand, or the early return below would leave
  // it dangling. m_footer is a QPointer and clears itself.
  delete m_rule;
  m_rule = nullptr;
  delete m_footer;
  if (m_model.actions.isEmpty() && !m_model.footnote) return;
  m_rule = new CloudOverlayRule(this);
  m_layout->addWidget(m_rule);
  // The callback may be copied and outlive the panel, so it holds a guarded pointer and does
  // nothing once the panel is gone.
  QPointer<CloudSyncOverlay> self(this);
  m_footer = new CloudSyncOverlayFooter(
      m_model,
      [self](Action action) {
        if (self) self->perform(action);
      },
      this);
  // The panel's width is fixed, so the footer knows at once whether its buttons fit in a row.
  const QMargins margins = m_layout->contentsMargins();
  // With margins of 12 on both sides this is 280 - 12 - 12 = 256 points. Choosing the shape before
  // the footer joins the layout gives the panel the right height from the start.
  m_footer->fitWidth(kWidth - margins.left() - margins.right());
  m_layout->addWidget(m_footer);
}

void CloudSyncOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every show asks again, but without a callback nothing is counted. The count rises before the
  // call, so a callback that reads it finds its own request included.
  if (!m_presentation.onRefreshAccount) return;
  ++m_refreshRequests;
  // The panel shows its figures at once; the refreshed ones arrive through a new presentation.
  m_presentation.onRefreshAccount();
}

}  // namespace vorn
