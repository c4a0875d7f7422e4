/*
 * Sizes and paints a text area whose editor is a child widget, while the placeholder, divider and
 * footer count are painted by the area itself. An edit refits the height, repaints and then
 * reports the whole text. The layout in fitHeight and the drawing in paintEvent both rest on
 * editorHeight and the same insets, so they have to change together.
 */
#include "generation/views/PropertyTextArea.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "model/GraphemeText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kEditorInsetX = 9.0;
constexpr double kEditorInsetY = 6.0;
constexpr double kPlaceholderInsetX = 12.0;
constexpr double kPlaceholderInsetY = 10.0;
constexpr double kFooterPadding = 12.0;

const VornTypography::Role& areaRole() { return VornTypography::system12; }
const VornTypography::Role& countRole() { return VornTypography::technical; }

}  // namespace

PropertyTextArea::PropertyTextArea(PropertyTextAreaOptions options, QWidget* parent)
    : PropertyFramedField(PropertyFieldBackground::Motion::eased, parent),
      m_options(std::move(options)),
      m_editor(new QTextEdit(this)) {
  m_editor->setAcceptRichText(false);
  // Tab moves on to the next control instead of typing a tab character into the text.
  m_editor->setTabChangesFocus(true);
  m_editor->setFrameShape(QFrame::NoFrame);
  m_editor->setFont(areaRole().font());
  m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The margin of 3 plus the editor's inset of 9 starts the text at x 12, in line with the
  // placeholder.
  m_editor->document()->setDocumentMargin(3);
  QPalette palette = m_editor->palette();
  // The editor lies above what the area paints, so an opaque base would cover the background and
  // the placeholder.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Palette::textPrimary());
  m_editor->setPalette(palette);
  m_editor->viewport()->setAutoFillBackground(false);
  m_editor->setPlainText(m_options.draft);
  watchFocus(m_editor);
  // Connected after the start text is in, so that only the person's changes are reported.
  connect(m_editor, &QTextEdit::textChanged, this, [this] {
    fitHeight();
    update();
    if (m_options.onCommit) m_options.onCommit(draft());
  });
  apply();
  fitHeight();
}

void PropertyTextArea::setOptions(PropertyTextAreaOptions options) {
  m_options = std::move(options);
  apply();
  update();
}

void PropertyTextArea::apply() {
  VornFoundation::setAccessibility(m_editor, QStringLiteral("generation-property-text-") + m_options.slug,
                                   m_options.slug + QStringLiteral(" text"));
}

QString PropertyTextArea::draft() const { return m_editor->toPlainText(); }

// A single space or line break already counts as text and hides the placeholder.
bool PropertyTextArea::isPlaceholderShown() const { return m_editor->document()->isEmpty(); }

QString PropertyTextArea::countText() const { return QString::number(userPerceivedCharacterCount(draft())); }

// Wraps the document to the area's width less both insets, then rounds its height up and clamps
// it: at width 240 the text wraps at 222, and a height of 70.2 gives 71, 40 gives 64 and 300 gives
// 154. The floor of 1 keeps the width positive, since a negative text width turns wrapping off.
double PropertyTextArea::editorHeight() const {
  QTextDocument* document = m_editor->document();
  const double textWidth = std::max(width() - 2 * kEditorInsetX, 1.0);
  if (document->textWidth() != textWidth) document->setTextWidth(textWidth);
  return std::clamp(std::ceil(document->size().height()), kEditorMinimumHeight, kEditorMaximumHeight);
}

void PropertyTextArea::fitHeight() {
  const double editor = editorHeight();
  // The shortest area is 64 + 12 + 1 + 28 = 105 points, the tallest 195. Fixing the height can
  // bring another resizeEvent back here, which settles because the result depends on the width and
  // text, not on the height.
  setFixedHeight(int(editor + 2 * kEditorInsetY + 1 + kFooterHeight));
  m_editor->setGeometry(int(kEditorInsetX), int(kEditorInsetY), std::max(width() - 2 * int(kEditorInsetX), 0),
                        int(editor));
}

QSize PropertyTextArea::sizeHint() const { return QSize(240, height()); }
QSize PropertyTextArea::minimumSizeHint() const { return QSize(80, height()); }

void PropertyTextArea::resizeEvent(QResizeEvent*) { fitHeight(); }

void PropertyTextArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  background().paint(painter, bounds);
  // With the shortest editor the divider is at 76 and the footer runs from 77 to 105, the bottom
  // edge set by fitHeight.
  const double dividerY = kEditorInsetY * 2 + editorHeight();
  if (isPlaceholderShown()) {
    painter.setFont(areaRole().font());
    painter.setPen(Palette::textTertiary());
    painter.drawText(QRectF(kPlaceholderInsetX, kPlaceholderInsetY, bounds.width() - 2 * kPlaceholderInsetX,
                            dividerY - 2 * kPlaceholderInsetY),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_options.placeholder);
  }
  painter.setPen(Qt::NoPen);
  painter.fillRect(QRectF(0, dividerY, bounds.width(), 1), Palette::withOpacity(Palette::border(), 0.6));
  painter.setFont(countRole().font());
  painter.setPen(Palette::textTertiary());
  painter.drawText(QRectF(kFooterPadding, dividerY + 1, bounds.width() - 2 * kFooterPadding, kFooterHeight),
                   Qt::AlignRight | Qt::AlignVCenter, countText());
}

}  // namespace vorn
