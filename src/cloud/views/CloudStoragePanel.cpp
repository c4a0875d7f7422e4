/*
 * Turns a set of options into the storage card. summarize() derives the figures, texts and sorted
 * rows without touching a widget, and rebuild() makes a fresh content widget from that summary, on
 * construction and after each setOptions(). The limit state and the over-quota flag steer the
 * header, meter, notes and footer, so these parts can't disagree. Clicks leave through copies of
 * the callbacks held by the buttons. The card's height is fixed again at the end of each rebuild,
 * once the new content is in the layout.
 */
#include "cloud/views/CloudStoragePanel.h"

#include "cloud/views/CloudViewPieces.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/ByteCountText.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vorn {
namespace {

using LimitState = CloudStoragePanel::LimitState;

const VornTypography::Role& panelLabelFont() { return VornTypography::system11; }
const VornTypography::Role& panelValueFont() { return VornTypography::system11Medium; }

// QUuid writes its digits in lowercase, so they are raised here. The row's object name and its
// button's accessibility identifier both end in this text.
QString uppercaseID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// One line of text cut in the middle when it does not fit, so both ends of a long name stay readable.
class MiddleElidedName final : public QWidget {
 public:
  // The font is set first because the fixed height is read from its metrics. The Ignored policy
  // lets the layout make the name narrower than its text, and the accessible name keeps the uncut
  // text.
  MiddleElidedName(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
    setFont(panelLabelFont().font());
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height());
    setMinimumWidth(0);
  }
  // Worked out from the present width on each call, so there is no stored cut to refresh after a
  // resize.
  QString shownText() const { return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()); }
  QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(m_text), fontMetrics().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Palette::textPrimary());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
  }

 private:
  QString m_text;
};

// A symbol in a fixed square.
class StorageRowIcon final : public QWidget {
 public:
  StorageRowIcon(QString name, QColor color, QWidget* parent)
      : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)) {
    setFixedSize(14, 14);
  }
  const QString& symbol() const { return m_name; }
  const QColor& color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is taken from a QRectF on purpose: for the 14 by 14 square it gives (7, 7), while
    // the integer QRect would round it to (6, 6) and shift the symbol.
    VornIcon(m_name, 11, m_color).paint(painter, QRectF(rect()).center());
  }

 private:
  QString m_name;
  QColor m_color;
};

// One cloud project: its icon, name (with "Upload never finished" under a reservation), size and remove button,
// whose role turns destructive while the pointer is over the row.
class CloudStorageProjectRow final : public QWidget {
 public:
  // The row keeps its own copy of the project. dto is moved from before the body runs, so
  // everything below reads m_dto.
  CloudStorageProjectRow(CloudProjectDTO dto, bool isOverQuota,
                         std::function<void(const CloudProjectDTO&)> onDeleteFromCloud, QWidget* parent)
      : QWidget(parent), m_dto(std::move(dto)) {
    const QString id = uppercaseID(m_dto.id);
    setObjectName(QStringLiteral("cloud-storage-panel-row-") + id);
    // Makes Qt send the HoverEnter and HoverLeave events that event() handles. Moving onto the
    // button inside the row does not end the hover, since the pointer is still within the row.
    setAttribute(Qt::WA_Hover);
    // A project without a head revision is treated as a reservation. This one flag picks the
    // symbol, the extra note and the wording of the remove button, so they always match.
    const bool reserved = m_dto.hasNoHeadRevision();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The warning tint has two causes, a reservation or a full account. When the account is full
    // each row has that tint, and only the symbol and the note still tell a reservation apart.
    auto* icon = new StorageRowIcon(reserved ? QStringLiteral("exclamationmark.icloud") : QStringLiteral("icloud.fill"),
                                    reserved || isOverQuota ? Palette::warning() : Palette::textTertiary(), this);
    icon->setObjectName(QStringLiteral("cloud-storage-panel-row-icon"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new MiddleElidedName(m_dto.name, this);
    name->setObjectName(QStringLiteral("cloud-storage-panel-row-name"));
    texts->addWidget(name);
    if (reserved) {
      QLabel* note = cloudViewLine(QStringLiteral("Upload never finished"), VornTypography::system10,
                                   Palette::warning(), this);
      note->setObjectName(QStringLiteral("cloud-storage-panel-row-unfinished"));
      texts->addWidget(note);
    }
    // The stretch gives the spare width to the text column; the size and the button keep their own
    // widths, so a long name is what gets cut.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    QLabel* size = cloudViewLine(byteCountText(m_dto.bytesUsed), panelLabelFont(), Palette::textSecondary(), this);
    size->setObjectName(QStringLiteral("cloud-storage-panel-row-size"));
    layout->addWidget(size, 0, Qt::AlignVCenter);

    VornFoundation::GlyphButtonOptions remove;
    remove.systemImage = QStringLiteral("xmark.icloud");
    remove.size = 26;
    remove.glyphSize = 12;
    remove.weight = VornTypography::Weight::medium;
    remove.role = VornFoundation::GlyphButtonRole::standard;
    remove.activeTint = Palette::accent();
    // Names the project, because several rows may have the same tooltip and a screen reader user
    // needs to know which one the button acts on.
    remove.accessibilityLabel = reserved ? QStringLiteral("Free the space reserved for ") + m_dto.name
                                         : QStringLiteral("Remove ") + m_dto.name + QStringLiteral(" from cloud");
    remove.accessibilityIdentifier = QStringLiteral("cloud-storage-panel-delete-from-cloud-") + id;
    // Captures copies of the project and the callback, so a click does not depend on m_options,
    // which the callback may cause to be replaced while it runs.
    remove.action = [dto = m_dto, onDeleteFromCloud] {
      if (onDeleteFromCloud) onDeleteFromCloud(dto);
    };
    m_remove = new VornFoundation::GlyphButton(std::move(remove), this);
    m_remove->setToolTip(reserved ? QStringLiteral("Free the reserved space") : QStringLiteral("Remove from Cloud"));
    layout->addWidget(m_remove, 0, Qt::AlignRight | Qt::AlignVCenter);
  }

  bool isHovered() const { return m_hovered; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::HoverEnter) setHovered(true);
    if (event->type() == QEvent::HoverLeave) setHovered(false);
    // The base class still gets each event; the hover checks only watch and consume nothing.
    return QWidget::event(event);
  }

 private:
  // The glyph button eases between its roles over the effects-scaled state duration.
  void setHovered(bool hovered) {
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    // setOptions() takes a whole set, so the present options are copied and only the role changes;
    // the label, identifier and action stay as they were.
    VornFoundation::GlyphButtonOptions options = m_remove->options();
    options.role = hovered ? VornFoundation::GlyphButtonRole::destructive : VornFoundation::GlyphButtonRole::standard;
    m_remove->setOptions(std::move(options));
  }

  CloudProjectDTO m_dto;
  VornFoundation::GlyphButton* m_remove = nullptr;
  bool m_hovered = false;
};

// The project list: as tall as its rows up to the cap, then scrolling.
class CloudStorageList final : public QScrollArea {
 public:
  // rows must already hold its project rows, because the height is measured once here and not
  // again. setWidget() makes the scroll area the owner of rows.
  explicit CloudStorageList(QWidget* rows, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("cloud-storage-panel-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(rows);
    // The card shows through; setWidget() turns the content's fill on, so it is turned off after.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    // Content 120 high gives a list of 120 without a bar; content 300 high gives a list of 260
    // that scrolls. Exactly 260 still fits, so it has no bar.
    const int content = std::max(rows->sizeHint().height(), rows->minimumSizeHint().height());
    setFixedHeight(std::min(content, CloudStoragePanel::kListMaxHeight));
    // A list that fits neither scrolls nor shows a scroll bar.
    setVerticalScrollBarPolicy(content > CloudStoragePanel::kListMaxHeight ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
  }
};

QWidget* storageDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("cloud-storage-panel-divider"));
  line->setFixedHeight(1);
  // A plain QWidget paints no background of its own as a child; with the fill on, the Window
  // colour set below becomes the line.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::textTertiary(), 0.28));
  line->setPalette(palette);
  return line;
}

}  // namespace

// Depends on the options alone. With 300 used of 1000 the state is limited, 700 is free and the
// fraction is 0.3.
CloudStoragePanel::Summary CloudStoragePanel::summarize(const CloudStoragePanelOptions& options) {
  Summary summary;
  const qint64 used = options.accountBytesUsed;
  const std::optional<std::int64_t>& limit = options.storageLimitBytes;
  if (!limit) {
    summary.limitState = LimitState::unavailable;
  } else if (*limit <= 0) {
    summary.limitState = LimitState::noStorage;
  } else {
    summary.limitState = LimitState::limited;
    // Reaching the limit exactly already counts as over: 1000 used of 1000 is true, 999 is false.
    summary.isOverQuota = used >= *limit;
  }
  if (summary.limitState == LimitState::limited) {
    summary.usageText = byteCountText(used) + QStringLiteral(" of ") + byteCountText(*limit);
    qint64 free = 0;
    // Sizes are never negative in practice; a difference past the range still reads as plenty, not as a wrap.
    if (__builtin_sub_overflow(*limit, used, &free)) free = used < 0 ? std::numeric_limits<qint64>::max() : 0;
    summary.freeSpaceText = byteCountText(free) + QStringLiteral(" free");
    // Limited means the limit is above 0, so the division is defined. A usage of 1200 against 1000
    // gives 1.2.
    summary.usedFraction = double(used) / double(*limit);
  } else if (used >= 1) {
    // Reached without a usable limit. A usage of 0 leaves the text unset, and rebuild() then adds
    // no label beside the title.
    summary.usageText = byteCountText(used) + QStringLiteral(" used");
  }
  // Sorts the summary's copy, so m_options keeps the order it was given.
  summary.rows = options.remoteProjects;
  std::stable_sort(summary.rows.begin(), summary.rows.end(),
                   [](const CloudProjectDTO& a, const CloudProjectDTO& b) { return a.bytesUsed > b.bytesUsed; });
  return summary;
}

CloudStoragePanel::CloudStoragePanel(CloudStoragePanelOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::setAccessibility(this, QStringLiteral("cloud-storage-panel-content"),
                                   QStringLiteral("Cloud storage"));
  setFixedWidth(kWidth);
  // The outer layout is made once and outlives each rebuild; only the content widget inside it is
  // replaced, so it must exist before rebuild() runs.
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Replaces the options as a whole. The widgets are made anew, so the list's scroll position and a
// row's hover state start over.
void CloudStoragePanel::setOptions(CloudStoragePanelOptions options) {
  m_options = std::move(options);
  rebuild();
}

void CloudStoragePanel::rebuild() {
  assertMainThread();
  // Comes first: everything built below reads m_summary, and summary() then matches what is shown.
  m_summary = summarize(m_options);
  // The call may come from a click on a button inside the old content, so that widget is deleted
  // later and not while its handler still runs. Hiding it at once also takes it out of the
  // layout's measurements, because layouts skip hidden widgets.
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = new QWidget(this);
  auto* stack = new QVBoxLayout(m_content);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  const bool over = m_summary.isOverQuota;

  auto* header = new QHBoxLayout;
  header->addWidget(cloudViewLine(QStringLiteral("Cloud storage"), VornTypography::system15Semibold,
                                  Palette::textPrimary(), m_content),
                    0, Qt::AlignBaseline);
  header->addStretch(1);
  if (m_summary.usageText) {
    QLabel* usage = cloudViewLine(*m_summary.usageText, panelValueFont(),
                                  over ? Palette::warning() : Palette::textSecondary(), m_content);
    usage->setObjectName(QStringLiteral("cloud-storage-panel-usage"));
    header->addWidget(usage, 0, Qt::AlignBaseline);
  }
  stack->addLayout(header);

  // Without a positive limit there is no fraction to show, so the meter is left out. The pause
  // note sits inside this branch because over quota can only be true when limited.
  if (m_summary.limitState == LimitState::limited) {
    auto* meter = new QuotaMeterBar({m_summary.usedFraction, 0.0, over}, m_content);
    meter->setObjectName(QStringLiteral("cloud-storage-panel-meter"));
    stack->addWidget(meter);
    if (over) {
      QWidget* note = cloudViewWarningRow(
          cloudViewText(QStringLiteral("Sync is paused until there is room. Every change is still saved on this "
                                       "computer and export is unaffected."),
                        panelLabelFont(), Palette::textSecondary()),
          m_content);
      note->setObjectName(QStringLiteral("cloud-storage-panel-sync-paused"));
      stack->addWidget(note);
    }
  }

  if (m_summary.rows.isEmpty()) {
    // Only a plan without storage gets the first text. An unknown limit and a limit with room both
    // get the hint on how to move a project.
    const QString text =
        m_summary.limitState == LimitState::noStorage
            ? QStringLiteral("Your plan reports no cloud storage. Plans that include it keep a copy of your projects "
                             "on the server, so they survive this computer.")
            : QStringLiteral("No projects are in the cloud yet. Open a project's card menu and choose \u201CMove to "
                             "Cloud\u201D to keep a copy on the server.");
    QLabel* empty = cloudViewText(text, panelLabelFont(), Palette::textSecondary(), m_content);
    empty->setObjectName(QStringLiteral("cloud-storage-panel-empty"));
    stack->addWidget(empty);
  } else {
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    QLabel* heading = cloudViewLine(
        over ? QStringLiteral("Delete a project to free space") : QStringLiteral("Projects in the cloud"),
        panelValueFont(), Palette::textSecondary(), m_content);
    heading->setObjectName(QStringLiteral("cloud-storage-panel-heading"));
    body->addWidget(heading);
    // Made without a parent, since CloudStorageList takes it over. The loop fills it before the
    // list is built, because the list fixes its height in its constructor.
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(4);
    // as_const keeps the loop from detaching the list, which would copy its shared data.
    for (const CloudProjectDTO& dto : std::as_const(m_summary.rows))
      rowsLayout->addWidget(new CloudStorageProjectRow(dto, over, m_options.onDeleteFromCloud, rows));
    body->addWidget(new CloudStorageList(rows, m_content));
    stack->addLayout(body);
  }

  stack->addWidget(storageDivider(m_content));

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  // Copies the callback into the button for the same reason as in the rows. The caller picks the
  // role: primary when there is no storage or none left, secondary while there is room.
  auto plansButton = [this](VornFoundation::ActionButtonRole role) {
    return cloudViewButton(QStringLiteral("View plans"), role, std::nullopt,
                           QStringLiteral("cloud-storage-panel-view-plans-button"), [onViewPlans = m_options.onViewPlans] {
                             if (onViewPlans) onViewPlans();
                           });
  };
  // Each state fills the footer its own way. With an unknown limit there is only the note and no
  // plans button.
  switch (m_summary.limitState) {
    case LimitState::unavailable: {
      QLabel* note = cloudViewLine(QStringLiteral("Storage limit unavailable from the server"), panelLabelFont(),
                                   Palette::textSecondary(), m_content);
      note->setObjectName(QStringLiteral("cloud-storage-panel-limit-unavailable"));
      footer->addWidget(note);
      footer->addStretch(1);
      break;
    }
    case LimitState::noStorage:
      footer->addStretch(1);
      footer->addWidget(plansButton(VornFoundation::ActionButtonRole::primary));
      break;
    case LimitState::limited: {
      // summarize() sets this text whenever the state is limited, so the empty fallback only
      // satisfies the optional.
      QLabel* free = cloudViewLine(m_summary.freeSpaceText.value_or(QString()), panelLabelFont(),
                                   over ? Palette::warning() : Palette::textSecondary(), m_content);
      free->setObjectName(QStringLiteral("cloud-storage-panel-free-space"));
      footer->addWidget(free);
      footer->addSpacing(8);
      footer->addStretch(1);
      footer->addWidget(plansButton(over ? VornFoundation::ActionButtonRole::primary
                                         : VornFoundation::ActionButtonRole::secondary));
      break;
    }
  }
  stack->addLayout(footer);
  m_layout->addWidget(m_content);
  // A child added to a panel already on screen stays hidden until shown, and the layout would
  // count a hidden one as nothing, so this has to come before the height is measured.
  m_content->show();
  // Exactly 460 wide; the height follows the content at that width (wrapped notes included).
  setFixedHeight(m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(kWidth)
                                               : m_layout->totalSizeHint().height());
}

// Fills the card first and strokes the border over it. The corners outside the curve are left
// unpainted, so what lies behind shows there.
void CloudStoragePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surface());
  painter.drawRoundedRect(card, 12, 12);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.48), 1));
  // The pen is centred on its path, so moving in by 0.5 keeps the 1-wide line inside the card. The
  // radius drops by the same 0.5, from 12 to 11.5, to follow the outer curve.
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

}  // namespace vorn
