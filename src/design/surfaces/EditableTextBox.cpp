/*
 * Places a caller's editor on a painted card and positions the card, header and copy button by
 * hand, without a layout. Text flows one way, in through the options: nothing here reads the
 * editor, so the caller must call setOptions() when text or focus changes, or the placeholder and
 * copy button go stale. An update stores the options, rebuilds the title row if needed, then runs
 * applyOptions(), which refreshes the card, accessibility and button and ends by placing the
 * children.
 */
#include "design/surfaces/EditableTextBox.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/SectionHeader.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr int kEditableBoxTitleSpacing = 6;
constexpr int kEditableBoxButtonSide = 24;
constexpr double kEditableBoxCornerRadius = 8.0;

// The rounded card behind the editor, and the placeholder drawn where the editor's first line starts (the editor
// draws no background, so the placeholder shows through and never takes a click).
class EditableTextBoxCard final : public QWidget {
 public:
  using QWidget::QWidget;
  // Both fields are filled by applyOptions(), which then calls update(); assigning them alone
  // repaints nothing.
  QString placeholder;
  bool placeholderShown = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kEditableBoxCornerRadius, kEditableBoxCornerRadius);
    painter.fillPath(path, Palette::background());
    if (!placeholderShown) return;
    painter.setFont(VornTypography::control11.font());
    painter.setPen(Palette::textTertiary());
    // layoutChildren() insets the editor by the same kPadding; the two must agree for the
    // placeholder to line up with the text.
    const double padding = EditableTextBox::kPadding;
    painter.drawText(QRectF(rect()).adjusted(padding, padding, -padding, -padding),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder);
  }
};

}  // namespace

EditableTextBox::EditableTextBox(EditableTextBoxOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_box(new EditableTextBoxCard(this)) {
  installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Must come before applyOptions(), which sets up the copy button and measures the row.
  rebuildTitleRow();
  if (m_options.editor) {
    // The factory is called only here, so a different `editor` in later options has no effect. It
    // may be absent or return null, leaving an empty card.
    m_editor = m_options.editor();
    if (m_editor) m_editor->setParent(m_box);
  }
  applyOptions();
}

void EditableTextBox::setOptions(EditableTextBoxOptions options) {
  // Compared before m_options is overwritten. Only these four fields shape the row's widgets, so
  // an update of text or focus keeps the existing header and button.
  const bool rowChanged = options.title != m_options.title || options.showsCopyButton != m_options.showsCopyButton ||
                          options.copyAccessibilityLabel != m_options.copyAccessibilityLabel ||
                          options.copyAccessibilityIdentifier != m_options.copyAccessibilityIdentifier;
  m_options = std::move(options);
  if (rowChanged) {
    rebuildTitleRow();
    // Adding or removing the row changes the size hints, so the parent layout has to ask again.
    updateGeometry();
  }
  applyOptions();
}

void EditableTextBox::rebuildTitleRow() {
  // Deleting null does nothing, so the constructor's first call can take the same path.
  delete m_header;
  m_header = nullptr;
  delete m_copyButton;
  m_copyButton = nullptr;
  if (m_options.title) {
    m_header = new Surface::SectionHeader(*m_options.title, this);
    // A child created under an already visible parent stays hidden until shown, which matters when
    // setOptions() rebuilds the row.
    m_header->show();
  }
  if (m_options.showsCopyButton) {
    GlyphButtonOptions copyOptions;
    copyOptions.systemImage = QStringLiteral("doc.on.doc");
    copyOptions.size = kEditableBoxButtonSide;
    copyOptions.glyphSize = 10;
    copyOptions.activeTint = Palette::accent();
    copyOptions.accessibilityLabel = m_options.copyAccessibilityLabel;
    copyOptions.accessibilityIdentifier = m_options.copyAccessibilityIdentifier;
    // Reads the text at click time, so text updates need no new button.
    copyOptions.action = [this] { copy(); };
    m_copyButton = new GlyphButton(copyOptions, this);
    m_copyButton->show();
  }
}

// Decides what can be copied, whereas the placeholder looks at the untrimmed text: for two spaces
// the placeholder is hidden and the copy button disabled.
QString EditableTextBox::trimmedText() const { return m_options.text.trimmed(); }

bool EditableTextBox::isPlaceholderShown() const {
  // Any character hides it, a space as much as a letter.
  return m_options.placeholder && m_options.text.isEmpty() && !m_options.isEditorFocused;
}

void EditableTextBox::copy() const {
  const QString text = trimmedText();
  // Leaves the clipboard's earlier content in place.
  if (text.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}

void EditableTextBox::applyOptions() {
  // The cast holds because the constructor makes m_box as this class and nothing reassigns it.
  auto* card = static_cast<EditableTextBoxCard*>(m_box);
  card->placeholder = m_options.placeholder.value_or(QString());
  card->placeholderShown = isPlaceholderShown();
  card->update();
  m_box->setAccessibleName(m_options.title.value_or(tr("Text")));
  m_box->setAccessibleDescription(trimmedText());
  if (m_copyButton) {
    m_copyButton->setEnabled(!trimmedText().isEmpty());
    m_copyButton->setToolTip(m_options.copyAccessibilityLabel);
  }
  // A changed row or minimum height may arrive without any resize event, so the children are
  // placed here too.
  layoutChildren();
}

int EditableTextBox::titleRowHeight() const {
  if (!m_header && !m_copyButton) return 0;
  // A header 18 high still gives a row of 24, even without a button; one 30 high gives 30.
  return std::max(kEditableBoxButtonSide, m_header ? m_header->sizeHint().height() : 0);
}

QSize EditableTextBox::minimumSizeHint() const {
  const int row = titleRowHeight();
  // With a 24-point row and the default minimum, 24 + 6 + 120 = 150; without a row, 120.
  return {80, (row > 0 ? row + kEditableBoxTitleSpacing : 0) + static_cast<int>(std::ceil(m_options.minBoxHeight))};
}

QSize EditableTextBox::sizeHint() const { return {320, minimumSizeHint().height()}; }

void EditableTextBox::layoutChildren() {
  const int row = titleRowHeight();
  int top = 0;
  if (row > 0) {
    int right = width();
    if (m_copyButton) {
      // At width 300 the button spans x 276 to 300 and the header gets 268, leaving 8 points
      // between them.
      m_copyButton->setGeometry(right - kEditableBoxButtonSide, (row - kEditableBoxButtonSide) / 2,
                                kEditableBoxButtonSide, kEditableBoxButtonSide);
      right -= kEditableBoxButtonSide + 8;
    }
    if (m_header) {
      const int headerHeight = m_header->sizeHint().height();
      m_header->setGeometry(0, (row - headerHeight) / 2, std::max(0, right), headerHeight);
    }
    top = row + kEditableBoxTitleSpacing;
  }
  // The box takes what its container offers below the row, never less than its minimum.
  const int boxHeight = std::max(height() - top, static_cast<int>(std::ceil(m_options.minBoxHeight)));
  m_box->setGeometry(0, top, width(), boxHeight);
  if (m_editor) {
    const int padding = static_cast<int>(kPadding);
    // Relative to the card, the editor's parent, so `top` is not added: a 300 by 120 card gives an
    // editor of 276 by 96.
    m_editor->setGeometry(padding, padding, std::max(0, width() - 2 * padding), std::max(0, boxHeight - 2 * padding));
  }
}

void EditableTextBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

}  // namespace vorn::VornFoundation
