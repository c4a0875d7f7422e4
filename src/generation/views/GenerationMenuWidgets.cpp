/*
 * Implements the small controls that the panel's popup menus and section headers are put together
 * from. A trigger keeps no open state of its own to decide a tap: it reads and writes the shared
 * open-menu id through its binding, and its owner calls refresh() after that id changes. A row
 * paints itself and hands a click to the callback it was given. The two factory functions return
 * plain widgets that the caller places, and the count badge is reached later by its object name.
 */
#include "generation/views/GenerationMenuWidgets.h"

#include "design/SymbolImage.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationPanelLook.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vorn {
namespace {

using namespace GenerationPanelLook;
using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

// The number is the size; for kRowIcon and kRowCheck it is also the side of the square the symbol
// is drawn in.
constexpr Role kRowIcon{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
constexpr Role kRowTitle{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
constexpr Role kRowSubtitle{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
constexpr Role kRowCheck{Family::system, 10, Weight::semibold, TextStyle::caption2, false, false};
constexpr Role kEmptyText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
constexpr Role kSectionTitle{Family::system, 10, Weight::bold, TextStyle::caption2, false, false};
constexpr Role kSectionCount{Family::technical, 10, Weight::medium, TextStyle::caption2, false, true};

}  // namespace

// ---- GenerationPromptMenuTrigger ------------------------------------------------------------------------------

GenerationPromptMenuTrigger::GenerationPromptMenuTrigger(Options options, QWidget* label, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)), m_label(label) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_label);
  // The label is drawn; the trigger takes its clicks.
  m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  VornFoundation::setAccessibility(this, m_options.accessibilityIdentifier, m_options.accessibilityLabel);
  connect(this, &QAbstractButton::clicked, this, [this] {
    assertMainThread();
    // The shared id is read at the time of the click. With the model menu open, a tap on the
    // add-property trigger sets the add-property id, which replaces the model one; a tap on the
    // model trigger itself sets none.
    const std::optional<GenerationPromptMenuID> open = m_options.activeMenuID.get();
    m_options.activeMenuID.set(open == m_options.id ? std::nullopt : std::optional(m_options.id));
  });
}

// Passing none goes back to "Expanded" or "Collapsed"; an empty string is a value and is reported
// as it is.
void GenerationPromptMenuTrigger::setAccessibilityValue(std::optional<QString> value) {
  m_options.accessibilityValue = std::move(value);
}

bool GenerationPromptMenuTrigger::isOpen() const { return m_options.activeMenuID.get() == m_options.id; }

QString GenerationPromptMenuTrigger::accessibilityValue() const {
  if (m_options.accessibilityValue) return *m_options.accessibilityValue;
  return isOpen() ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

void GenerationPromptMenuTrigger::refresh() {
  // An open trigger draws above its neighbours. The trigger draws nothing of its own (its label follows its own
  // state), so a refresh that finds the same open state leaves it alone rather than drawing the label again.
  const bool open = isOpen();
  // raise() comes before the early return, so an open trigger is put on top again by a refresh
  // even when its state has not changed.
  if (open) raise();
  if (open == m_wasOpen) return;
  m_wasOpen = open;
  update();
}

QSize GenerationPromptMenuTrigger::sizeHint() const { return m_label->sizeHint(); }

// The base class leaves paintEvent pure virtual, so this override has to exist even though the
// label, a child widget, paints itself.
void GenerationPromptMenuTrigger::paintEvent(QPaintEvent*) {}

// ---- GenerationMenuRow ----------------------------------------------------------------------------------------

GenerationMenuRow::GenerationMenuRow(Options options, std::function<void()> perform, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  VornFoundation::setAccessibility(
      this, QStringLiteral("generation-menu-item-") + VornFoundation::accessibilitySlug(m_options.title),
      m_options.title + QStringLiteral(" menu item"));
  setText(m_options.title);
  // The keyboard comes into the menu on the choice it has now.
  if (m_options.isSelected) setProperty("prefersInitialFocus", true);
  connect(this, &QAbstractButton::clicked, this, [perform = std::move(perform)] {
    if (perform) perform();
  });
}

QString GenerationMenuRow::accessibilityValue() const {
  return m_options.isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

QSize GenerationMenuRow::sizeHint() const {
  const QFontMetrics title(kRowTitle.font());
  // Matches the insets paintEvent leaves around the title. A title 100 wide gives 8 + 100 + 12 + 8
  // = 128; a symbol makes it 150 and the check 162. The subtitle is not measured, so a longer one
  // is cut with an ellipsis.
  int width = 8 + title.horizontalAdvance(m_options.title) + 12 + 8;
  if (m_options.iconSymbol) width += 14 + 8;
  if (m_options.isSelected) width += 12;
  return {width, minimumHeight(m_options)};
}

void GenerationMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  if (m_hovered) {
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(2, 1, -2, -1), 5, 5);
    painter.fillPath(path, Palette::surfaceRaised());
  }
  double x = 8;
  if (m_options.iconSymbol) {
    // A symbol of size 10 in the 14-wide column sits 2 in from the column's left edge.
    const double side = kRowIcon.size;
    SymbolImage::draw(painter, *m_options.iconSymbol, QRectF(x + (14 - side) / 2, (height() - side) / 2, side, side),
                      mutedText());
    x += 14 + 8;
  }
  const double trailing = m_options.isSelected ? 12 + 12 : 12;
  // For a 162-wide row with symbol and check, x is 30 and trailing 24, so a title 100 wide gets
  // 162 - 30 - 8 - 24 = 100, its full width. max keeps a very narrow row from giving a negative
  // width.
  const double textWidth = std::max(0.0, width() - x - 8 - trailing);
  // An empty subtitle draws a single centred line, though minimumHeight still gives the row 42.
  const bool twoLines = m_options.subtitle && !m_options.subtitle->isEmpty();
  const QFont titleFont = kRowTitle.font();
  const QFontMetricsF titleMetrics(titleFont);
  const QFont subtitleFont = kRowSubtitle.font();
  const QFontMetricsF subtitleMetrics(subtitleFont);
  const double block = titleMetrics.height() + (twoLines ? 1 + subtitleMetrics.height() : 0);
  double y = (height() - block) / 2;
  painter.setFont(titleFont);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(x, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_options.title, Qt::ElideRight, textWidth));
  if (twoLines) {
    y += titleMetrics.height() + 1;
    painter.setFont(subtitleFont);
    painter.setPen(mutedText());
    painter.drawText(QRectF(x, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(*m_options.subtitle, Qt::ElideRight, textWidth));
  }
  if (m_options.isSelected) {
    const double side = kRowCheck.size;
    SymbolImage::draw(painter, QStringLiteral("checkmark"),
                      QRectF(width() - 8 - side, (height() - side) / 2, side, side), Palette::tintViolet());
  }
}

void GenerationMenuRow::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void GenerationMenuRow::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---- Shared pieces --------------------------------------------------------------------------------------------

QLabel* makeGenerationMenuEmptyText(const QString& message, QWidget* parent) {
  auto* label = new QLabel(message, parent);
  label->setObjectName(QStringLiteral("generation-menu-empty"));
  label->setFont(kEmptyText.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, mutedText());
  label->setPalette(palette);
  // The side insets of 8 line the text up with the titles of rows that have no symbol.
  label->setContentsMargins(8, 0, 8, 0);
  label->setMinimumHeight(32);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

namespace {

// The count badge of a section header: digits on a rounded fill, taking no pointer input. The panel sets its text.
class SectionCountBadge : public QLabel {
 public:
  SectionCountBadge(int count, QWidget* parent) : QLabel(QString::number(count), parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // GenerationPanel::refreshProperties finds the badge by this name to set its text, so the two
    // must stay the same.
    setObjectName(QStringLiteral("generation-section-count"));
    setFont(kSectionCount.font());
    setAlignment(Qt::AlignCenter);
    setContentsMargins(5, 0, 5, 0);
    // One digit still gets a badge 18 wide; more digits can widen it, while the height stays 17.
    setMinimumSize(18, 17);
    setMaximumHeight(17);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, Palette::surfaceRaised());
    painter.setFont(font());
    painter.setPen(Palette::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

QWidget* makeGenerationSectionHeader(const QString& title, int count, bool hidesCount, QWidget* trailing,
                                     QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setMinimumHeight(24);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* label = new QLabel(title.toUpper(), header);
  label->setObjectName(QStringLiteral("generation-section-title"));
  label->setFont(kSectionTitle.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, mutedText());
  label->setPalette(palette);
  layout->addWidget(label);
  // With hidesCount there is no badge at all, so a later lookup by its name finds nothing.
  if (!hidesCount) layout->addWidget(new SectionCountBadge(count, header));
  layout->addStretch(1);
  // Adding the trailing view to the layout makes it a child of the header, so it may come in
  // without a parent.
  if (trailing) layout->addWidget(trailing);
  return header;
}

}  // namespace vorn
