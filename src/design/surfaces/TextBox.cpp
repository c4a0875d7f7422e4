/*
 * Shows trimmed text in a rounded card and, when it wraps into more lines than the limit, cuts it
 * under a fade with a toggle below. geometryFor() works out the heights for a given width;
 * heightForWidth() reports their total and layoutChildren() places the widgets by them, so the two
 * stay in step. toggle() flips m_expanded and starts m_textHeight, whose steps lay out the
 * children again and tell the parent layout. Empty text gives a total height of 0.
 */
#include "design/surfaces/TextBox.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr int kTextBoxTitleSpacing = 6;
constexpr int kTextBoxTitleRowHeight = 24;
constexpr double kTextBoxCornerRadius = 8.0;

QColor textBoxBackground() { return Palette::background(); }
QColor textBoxTertiary() { return Palette::textTertiary(); }

// Lines the text wraps into at `width`, one at least for every paragraph.
int textBoxLineCount(const QString& text, const QFont& font, double width) {
  int lines = 0;
  // QTextLayout does not break at a newline character, so each paragraph is laid out on its own.
  // "a", an empty line and "b" count as three lines.
  for (const QString& paragraph : text.split(u'\n')) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int paragraphLines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Keeps the line width positive when the box is narrower than its padding.
      line.setLineWidth(std::max(1.0, width));
      ++paragraphLines;
    }
    layout.endLayout();
    lines += std::max(1, paragraphLines);
  }
  return lines;
}

// The fade over the cut: the card's colour from clear at the top to opaque at the bottom.
class TextBoxFade final : public QWidget {
 public:
  // Mouse events pass through, so text under the fade can still be selected.
  explicit TextBoxFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Palette::withOpacity(textBoxBackground(), 0));
    gradient.setColorAt(1, textBoxBackground());
    painter.fillRect(rect(), gradient);
  }
};

// The card's rounded fill, clipping what it holds to its corners.
class TextBoxCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kTextBoxCornerRadius, kTextBoxCornerRadius);
    painter.fillPath(path, textBoxBackground());
  }
};

// "Show more" / "Show less" with its chevron, over the whole row.
class TextBoxToggle final : public QAbstractButton {
 public:
  explicit TextBoxToggle(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  bool expanded = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = VornTypography::control11.font();
    painter.setFont(font);
    painter.setPen(textBoxTertiary());
    // The 1 above and 8 below match the extra 1 + 8 in Geometry::toggleRow, which leaves exactly
    // one line height for the text.
    const QRectF area = QRectF(rect()).adjusted(TextBox::kPadding, 1, -TextBox::kPadding, -8);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
    // The chevron is painted around its centre: a gap of 6 after the text plus half of its size of
    // 9.
    const double x = area.left() + QFontMetricsF(font).horizontalAdvance(text()) + 6 + 4.5;
    VornIcon(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 9, textBoxTertiary())
        .paint(painter, QPointF(x, area.center().y()));
  }
};

}  // namespace

// The heights for one width, from which the box's total is summed. The defaults describe an empty
// box, whose total is 0 whatever the other fields hold.
struct TextBox::Geometry {
  int titleRow = 0;  // height of the title row, 0 when there is none
  int textArea = 0;
  int toggleRow = 0;
  bool collapsible = false;
  bool empty = true;
  // Below the text comes either a gap of 8 and the toggle row or a plain margin of 12. A text area
  // of 42 with a toggle row of 23 gives the top padding plus 73; without the toggle, the padding
  // plus 54.
  int cardHeight() const { return static_cast<int>(kPadding) + textArea + (collapsible ? 8 + toggleRow : 12); }
  int total() const { return empty ? 0 : (titleRow > 0 ? titleRow + kTextBoxTitleSpacing : 0) + cardHeight(); }
};

// Sibling widgets stack in the order they are created, so m_fade has to come after m_text to cover
// it.
TextBox::TextBox(TextBoxOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_card(new TextBoxCard(this)),
      m_textArea(new QWidget(m_card)),
      m_text(new QLabel(m_textArea)),
      m_fade(new TextBoxFade(m_textArea)),
      m_toggle(new TextBoxToggle(m_card)),
      m_textHeight(new EasedValue(this, 0.0)) {
  // The box's own height changes during the animation, so each step must also make the parent
  // layout ask for it again.
  m_textHeight->setOnStep([this] {
    layoutChildren();
    updateGeometry();
  });
  installAccessibilityFactory();
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts consult heightForWidth() only when the size policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const bool primary = m_options.tone == TextBoxTone::primary;
  if (m_options.title) {
    m_title = new QLabel(*m_options.title, this);
    m_title->setFont(VornTypography::control11Medium.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, primary ? Palette::textSecondary() : textBoxTertiary());
    m_title->setPalette(palette);
  }
  if (m_options.showsCopyButton) {
    GlyphButtonOptions copyOptions;
    copyOptions.systemImage = QStringLiteral("doc.on.doc");
    copyOptions.size = 24;
    copyOptions.glyphSize = 10;
    copyOptions.activeTint = Palette::accent();
    copyOptions.accessibilityLabel = m_options.copyAccessibilityLabel;
    copyOptions.accessibilityIdentifier = m_options.copyAccessibilityIdentifier;
    copyOptions.action = [this] { copy(); };
    m_copyButton = new GlyphButton(copyOptions, this);
    m_copyButton->setToolTip(m_options.copyAccessibilityLabel);
  }
  m_text->setText(trimmedText());
  // Markup in the text is shown literally instead of being interpreted.
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_text->setFont(VornTypography::control11.font());
  QPalette palette = m_text->palette();
  palette.setColor(QPalette::WindowText, primary ? Palette::textPrimary() : Palette::textSecondary());
  m_text->setPalette(palette);
  m_toggle->setObjectName(QStringLiteral("vorn-foundation-textbox-toggle"));
  QObject::connect(m_toggle, &QAbstractButton::clicked, this, [this] { toggle(); });
  m_card->setAccessibleName(m_options.title.value_or(tr("Text")));
  m_card->setAccessibleDescription(trimmedText());
  const bool empty = trimmedText().isEmpty();
  // The title and the copy button are optional, hence the null test. With empty text they are
  // hidden together with the card.
  for (QWidget* child : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_copyButton), m_card})
    if (child) child->setVisible(!empty);
  applyToggleLook();
}

QString TextBox::trimmedText() const { return m_options.text.trimmed(); }

// Passing false for animated gives the resting height even while an animation runs. With a line
// height of 14, ten lines and a limit of 4, the text area is 56 collapsed and 140 expanded, and
// the toggle row is 23.
TextBox::Geometry TextBox::geometryFor(int width, bool animated) const {
  Geometry geometry;
  if (trimmedText().isEmpty()) return geometry;
  geometry.empty = false;
  if (m_title || m_copyButton) geometry.titleRow = kTextBoxTitleRowHeight;
  const QFont font = VornTypography::control11.font();
  const double lineHeight = QFontMetricsF(font).lineSpacing();
  const int lines = textBoxLineCount(trimmedText(), font, width - 2 * kPadding);
  // A limit of zero or less counts as one line.
  const int limit = std::max(1, m_options.collapsedLineLimit);
  // Compares the full line count, not the lines shown, so an expanded box stays collapsible and
  // keeps its toggle.
  geometry.collapsible = lines > limit;
  const int shown = m_expanded ? lines : std::min(lines, limit);
  geometry.textArea = animated && isAnimating() ? static_cast<int>(std::ceil(m_textHeight->number()))
                                                : static_cast<int>(std::ceil(shown * lineHeight));
  geometry.toggleRow = 1 + static_cast<int>(std::ceil(lineHeight)) + 8;
  return geometry;
}

bool TextBox::isCollapsible() const { return geometryFor(width()).collapsible; }
bool TextBox::isFadeShown() const { return !m_fade->isHidden(); }
QRect TextBox::textAreaRect() const { return m_textArea->geometry(); }

int TextBox::heightForWidth(int width) const { return geometryFor(width).total(); }
// The height depends on the width, so the hint is worked out for a nominal width of 320.
QSize TextBox::sizeHint() const { return QSize(320, heightForWidth(320)); }
QSize TextBox::minimumSizeHint() const { return QSize(80, 0); }

void TextBox::toggle() {
  // The text area eases from the height it shows to the new one; the layout around the box follows each step.
  const int from = geometryFor(width()).textArea;
  // The starting height has to be read before this flip. During a running animation it is the
  // height on screen, so a second click turns back from there without a jump.
  m_expanded = !m_expanded;
  const int to = geometryFor(width(), false).textArea;
  applyToggleLook();
  m_textHeight->jumpTo(static_cast<double>(from));
  m_textHeight->animateTo(static_cast<double>(to), effectsScaledMilliseconds());
  // Applies the new state at once: the fade depends on m_expanded and does not wait for the
  // animation to end.
  layoutChildren();
  updateGeometry();
}

bool TextBox::isAnimating() const { return m_textHeight->isAnimating(); }

void TextBox::copy() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  // Copies the whole trimmed text, even while the box is collapsed.
  clipboard->setText(trimmedText());
}

void TextBox::applyToggleLook() {
  // The cast holds because the constructor creates m_toggle as a TextBoxToggle.
  auto* toggle = static_cast<TextBoxToggle*>(m_toggle);
  toggle->expanded = m_expanded;
  toggle->setText(m_expanded ? tr("Show less") : tr("Show more"));
  toggle->setToolTip(m_expanded ? tr("Show less") : tr("Show the full text"));
  toggle->update();
}

void TextBox::layoutChildren() {
  const Geometry geometry = geometryFor(width());
  int top = 0;
  if (geometry.titleRow > 0) {
    int right = width();
    if (m_copyButton) {
      m_copyButton->setGeometry(right - 24, 0, 24, 24);
      // The title ends 8 before the button: in a box 300 wide it gets 268.
      right -= 24 + 8;
    }
    if (m_title) m_title->setGeometry(0, 0, std::max(0, right), geometry.titleRow);
    top = geometry.titleRow + kTextBoxTitleSpacing;
  }
  m_card->setGeometry(0, top, width(), geometry.cardHeight());
  const int textWidth = std::max(0, width() - static_cast<int>(2 * kPadding));
  m_textArea->setGeometry(static_cast<int>(kPadding), static_cast<int>(kPadding), textWidth, geometry.textArea);
  // The label keeps its full height and the shorter text area clips it, so the animation uncovers
  // text without wrapping it again.
  m_text->setGeometry(0, 0, textWidth, std::max(geometry.textArea, m_text->heightForWidth(textWidth)));
  m_fade->setVisible(geometry.collapsible && !m_expanded);
  // Aligned with the bottom of the text area, so it follows the cut. If the area is shorter than
  // the fade, the top goes negative and the parent clips it.
  m_fade->setGeometry(0, geometry.textArea - static_cast<int>(kFadeHeight), textWidth, static_cast<int>(kFadeHeight));
  m_toggle->setVisible(geometry.collapsible);
  // Top plus height equals cardHeight() for a collapsible box, so the toggle reaches the card's
  // lower edge.
  m_toggle->setGeometry(0, static_cast<int>(kPadding) + geometry.textArea + 8, width(), geometry.toggleRow);
}

void TextBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width can change the number of wrapped lines, and with it the heights and whether the
  // toggle is needed.
  layoutChildren();
}

}  // namespace vorn::VornFoundation
