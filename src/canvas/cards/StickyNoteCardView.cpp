/*
 * Shows a sticky note and lets it be edited in place. At rest the widget paints body, text and
 * border itself and lets the mouse through; while editing, a child text editor shows the text over
 * the painted body. Each edit is copied into a member, reported to the owner when it differs from
 * the card, and followed by a new fit of the font. The owner returns the changed card through the
 * setter, so the card held here stays the reference for what counts as a difference. An event
 * filter on the editor turns Tab and Escape into leaving the note.
 */
#include "canvas/cards/StickyNoteCardView.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/StickyNoteLayout.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "editor/CanvasEnvironment.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vorn {

namespace {

const QString& stickyNotePlaceholderText() {
  static const QString text = QStringLiteral("Double-click to edit...");
  return text;
}
const QColor& stickyNoteFill() {
  static const QColor color = QColor::fromRgbF(0.961f, 0.812f, 0.267f);
  return color;
}
const QColor& stickyNoteHoverFill() {
  static const QColor color = QColor::fromRgbF(1.0f, 0.878f, 0.353f);
  return color;
}
const QColor& stickyNoteInk() {
  static const QColor color = QColor::fromRgbF(0.2f, 0.141f, 0.078f);
  return color;
}
const QColor& stickyNotePlaceholderInk() {
  static const QColor color = QColor::fromRgbF(0.43f, 0.302f, 0.137f, 0.72f);
  return color;
}
const QColor& stickyNoteCaretTint() {
  static const QColor color = QColor::fromRgbF(0.639f, 0.227f, 0.322f);
  return color;
}
QColor stickyNoteAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}
// Mixes each channel, alpha included, in a straight line: t = 0 gives `from` and t = 1 gives `to`.
// Halfway between the two note fills, red is about 0.98.
QColor stickyNoteBlend(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                          static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The note's font at a world size: a text style keeps its bold and italic but its size held to 8...96.
QFont stickyNoteDrawingFont(const std::optional<TextStyleModifier::ResolvedStyle>& style, double fontSize,
                            double renderScale) {
  // The limits apply before the render scale: a styled size of 120 is held to 96 and drawn at 192
  // when the scale is 2. Without a style the size passes unchanged.
  const double size = style ? std::clamp(fontSize, 8.0, 96.0) : fontSize;
  return stickyNoteFont(style, StickyNoteFontStyle::handwritten, size * renderScale);
}

Qt::Alignment stickyNoteAlignment(const std::optional<TextStyleModifier::ResolvedStyle>& style) {
  // No style and the left alignment end in the same result. Text starts at the top in each case,
  // as only the horizontal part follows the style.
  if (!style) return Qt::AlignLeft | Qt::AlignTop;
  switch (style->alignment) {
    case TextStyleModifier::ResolvedStyle::Alignment::center:
      return Qt::AlignHCenter | Qt::AlignTop;
    case TextStyleModifier::ResolvedStyle::Alignment::right:
      return Qt::AlignRight | Qt::AlignTop;
    case TextStyleModifier::ResolvedStyle::Alignment::left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

StickyNoteCardView::StickyNoteCardView(StickyNoteFaceOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("stickyNoteCard"));
  setAttribute(Qt::WA_TranslucentBackground);
  m_hoverAnimation = VornFoundation::makeEaseOutAnimation(this);
  connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // Called directly because setEditing returns at once when the flag already has the wanted value.
  // The keyboard is not taken here; the owner can ask for it with takeKeyboard.
  if (m_options.isEditing) beginEditing();
  syncPointerEvents();
}

QString StickyNoteCardView::displayText() const { return stickyNoteDisplayText(m_options.card); }

// The fit depends on the text being typed and on whether the canvas or the card is moving, so it
// is worked out from the current state at each call and not stored here.
double StickyNoteCardView::fittedFontSize() const {
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  StickyNoteFitInputs inputs;
  inputs.isEditing = m_options.isEditing;
  inputs.editText = m_editText;
  inputs.isPanning = environment.canvasIsPanning;
  inputs.isZooming = environment.canvasIsZooming;
  inputs.isDraggingCard = environment.canvasCardIsDragging;
  return stickyNoteFittedFontSize(m_options.card, inputs);
}

void StickyNoteCardView::setCard(const CanvasCard& card) {
  m_options.card = card;
  // Adjusts the font and geometry but leaves the editor's text and cursor alone, so a card coming
  // back after a keystroke does not disturb the typing.
  if (m_editor) layoutEditor();
  update();
}

void StickyNoteCardView::setEditing(bool editing) {
  if (editing == m_options.isEditing) return;
  // Set before the calls below because takeKeyboard and layoutEditor read it: while it is false,
  // takeKeyboard refuses and the placeholder stays hidden.
  m_options.isEditing = editing;
  if (editing) {
    beginEditing();
    takeKeyboard();
  } else {
    endEditing();
  }
  syncPointerEvents();
  update();
}

void StickyNoteCardView::setHovered(bool hovered) {
  if (hovered == m_options.isHovered) return;
  // Read before the flag changes and the animation stops, since hoverProgress depends on both.
  // Leaving a note that is half lit therefore eases from 0.5 to 0 and does not jump to 1 first.
  const double from = hoverProgress();
  m_options.isHovered = hovered;
  m_hoverAnimation->stop();
  // Eases over 0.15 s, shorter as the machine lowers its effects, at once when it turns them off.
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(0.15);
  // With no duration the animation stays stopped, and hoverProgress gives the final 0 or 1 from
  // the flag at the next paint.
  if (milliseconds > 0) {
    m_hoverAnimation->setStartValue(from);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->setDuration(milliseconds);
    m_hoverAnimation->start();
  }
  update();
}

double StickyNoteCardView::hoverProgress() const {
  if (m_hoverAnimation->state() == QAbstractAnimation::Running) return m_hoverAnimation->currentValue().toDouble();
  return m_options.isHovered ? 1.0 : 0.0;
}

void StickyNoteCardView::setSelected(bool selected) {
  if (selected == m_options.isSelected) return;
  m_options.isSelected = selected;
  update();
}

void StickyNoteCardView::beginEditing() {
  // The editor and its placeholder are built together on the first edit and kept hidden between
  // edits, so one null check on m_editor covers both.
  if (!m_editor) {
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("stickyNoteEditor"));
    m_editor->setAccessibleName(QStringLiteral("Sticky note text"));
    m_editor->setFrameShape(QFrame::NoFrame);
    // Tab moves the focus on instead of typing a tab character; eventFilter relies on the
    // resulting focus loss to end the editing.
    m_editor->setTabChangesFocus(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setAttribute(Qt::WA_TranslucentBackground);
    m_editor->viewport()->setAutoFillBackground(false);
    // The space around the text comes from the geometry set in layoutEditor, so the document must
    // not add its own margin.
    m_editor->document()->setDocumentMargin(0);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, stickyNoteInk());
    palette.setColor(QPalette::Highlight, stickyNoteAlpha(stickyNoteCaretTint(), 0.35));
    palette.setColor(QPalette::HighlightedText, stickyNoteInk());
    m_editor->setPalette(palette);
    m_placeholder = new QLabel(stickyNotePlaceholderText(), this);
    m_placeholder->setObjectName(QStringLiteral("stickyNoteEditorPlaceholder"));
    // The label lies on top of the editor, so without this a click on the hint would not reach the
    // editor beneath.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette labelPalette = m_placeholder->palette();
    labelPalette.setColor(QPalette::WindowText, stickyNotePlaceholderInk());
    m_placeholder->setPalette(labelPalette);
    // Connected before the text is seeded below, so that the seeding also fills m_editText, which
    // the fit and commitEdit read.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &StickyNoteCardView::onEditorTextChanged);
    m_editor->installEventFilter(this);
  }
  // Seeding the editor with the card's own text reports nothing: it does not differ.
  m_editor->setPlainText(displayText());
  m_editor->moveCursor(QTextCursor::End);
  m_editor->show();
  layoutEditor();
}

bool StickyNoteCardView::takeKeyboard() {
  // Refuses when no edit is running or the editor is out of sight. The return value tells the
  // caller whether the editor was given the keyboard or had it already.
  if (!m_options.isEditing || !m_editor || !VornFoundation::isInSight(m_editor)) return false;
  if (!m_editor->hasFocus()) m_editor->setFocus(Qt::OtherFocusReason);
  return true;
}

void StickyNoteCardView::endEditing() {
  // Goes before the editor is hidden, and also when there is none, in which case m_editText is
  // compared as it stands.
  commitEdit();
  if (!m_editor) return;
  m_editor->clearFocus();
  m_editor->hide();
  m_placeholder->hide();
}

void StickyNoteCardView::commitEdit() {
  // A last report for text the card does not have yet. When the owner has returned each change
  // through setCard, the two are equal and nothing is sent.
  if (m_editText != displayText() && m_options.onTextChange) m_options.onTextChange(m_editText);
}

void StickyNoteCardView::refocusEditor() {
  if (!m_editor) return;
  if (m_editor->hasFocus()) m_editor->clearFocus();
  // Focus is dropped now and set again on the next turn of the event loop, after the current mouse
  // event is done. With the editor as the timer's context, the call is dropped if the editor is
  // destroyed first.
  QTimer::singleShot(0, m_editor, [editor = m_editor] {
    if (VornFoundation::isInSight(editor)) editor->setFocus(Qt::MouseFocusReason);
  });
}

void StickyNoteCardView::onEditorTextChanged() {
  m_editText = m_editor->toPlainText();
  // The editing flag keeps text set outside an edit from being reported, and the comparison does
  // the same for text seeded from the card.
  if (m_options.isEditing && m_editText != displayText() && m_options.onTextChange) {
    m_options.onTextChange(m_editText);
  }
  // The fitted size depends on the text and the placeholder on its being empty, so both are
  // renewed after each change.
  layoutEditor();
  update();
}

// Brings the editor and the placeholder in line with the note's size, the canvas scale and the
// fitted font. It does nothing before the first edit.
void StickyNoteCardView::layoutEditor() {
  if (!m_editor) return;
  const double s = CanvasEnvironment::of(this).canvasCardRenderScale;
  const double inset = kPadding * s;
  const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // The editor lays out lines a little looser than the fit measures them; letting it run into the bottom padding
  // keeps a note that fits from scrolling its first line away.
  m_editor->setGeometry(QRectF(content.topLeft(), QPointF(content.right(), rect().bottom())).toAlignedRect());
  const QFont font = stickyNoteDrawingFont(stickyNoteTextStyle(m_options.card), fittedFontSize(), s);
  // Setting a font makes the editor lay out its text again, so an unchanged one is skipped.
  if (m_editor->font() != font) m_editor->setFont(font);
  m_placeholder->setFont(font);
  // The placeholder was fitted wrapped in the note's box, so it wraps there too.
  const int placeholderWidth = std::max(1, static_cast<int>(content.width()) - 5);
  // The width is reduced by the same 5 that the label is moved right, so its right edge meets the
  // content's: 200 of content gives a label 195 wide, starting at 5. The height follows from
  // wrapping at that width.
  m_placeholder->setFixedSize(placeholderWidth, m_placeholder->heightForWidth(placeholderWidth));
  m_placeholder->move((content.topLeft() + QPointF(5, 8)).toPoint());
  // Needed during an edit only; at rest paintFace draws the same hint itself.
  m_placeholder->setVisible(m_options.isEditing && m_editText.isEmpty());
  m_placeholder->raise();
}

void StickyNoteCardView::syncPointerEvents() {
  // A note that is not being edited leaves clicks to the canvas beneath it (selection, dragging, starting an edit).
  setAttribute(Qt::WA_TransparentForMouseEvents, !m_options.isEditing);
}

void StickyNoteCardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Seeded again from the card; the keyboard stays where it is (the canvas hands it over when the editing begins,
  // and a face shown on a section out of sight must not take it).
  if (m_options.isEditing && m_editor) {
    m_editor->setPlainText(displayText());
    m_editor->moveCursor(QTextCursor::End);
  }
}

bool StickyNoteCardView::eventFilter(QObject* watched, QEvent* event) {
  // Without a leave callback the filter handles nothing, and Tab and Escape keep the editor's own
  // behaviour.
  if (watched != m_editor || !m_options.isEditing || !m_options.onLeaveByKeys) return QWidget::eventFilter(watched, event);
  // Tab leaves the note: the person is done with it, as a click elsewhere on the canvas would say.
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Other reasons for losing focus, such as a mouse click, another window or refocusEditor's own
    // clearFocus, do not end the edit here.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) m_options.onLeaveByKeys();
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag says where a key sits and not what is held with it, so it is masked out
    // before the test for plain Escape. Shift+Escape is not caught and goes on to the editor.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool escape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
    const bool controlTab =
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers.testFlag(Qt::ControlModifier);
    if (!escape && !controlTab) return QWidget::eventFilter(watched, event);
    // The note keeps these keys from the window's shortcuts while it is written in.
    event->accept();
    // Qt asks with this event before it tries shortcuts. Accepting it makes the key arrive again
    // as a KeyPress, and the work below is done then, so it happens once per press.
    if (event->type() == QEvent::ShortcutOverride) return true;
    if (controlTab) {
      // As Tab does: the keyboard goes on, and the editing ends as it leaves.
      focusNextPrevChild(key->key() != Qt::Key_Backtab && !modifiers.testFlag(Qt::ShiftModifier));
      return true;
    }
    // Escape ends the writing and keeps what was written (each keystroke is the card's already); the keyboard goes
    // back to the canvas, on this note, before the editor hides, so that it is never in between.
    const CanvasEnvironment environment = CanvasEnvironment::of(this);
    if (environment.canvasCardKeyboardReturnAction) environment.canvasCardKeyboardReturnAction(m_options.card.id);
    if (m_options.onLeaveByKeys) m_options.onLeaveByKeys();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void StickyNoteCardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutEditor();
}

void StickyNoteCardView::mousePressEvent(QMouseEvent* event) {
  // Clicks in the margin around the editor give it the keyboard back.
  if (m_options.isEditing && event->button() == Qt::LeftButton) {
    // Mostly reached from the padding, since the editor covers the rest of the note. At rest the
    // widget is transparent to the mouse and gets no clicks.
    refocusEditor();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void StickyNoteCardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void StickyNoteCardView::paintFace(QPainter& painter, const QRectF& note) const {
  static const QColor shadowBase = QColor::fromRgbF(0.094f, 0.09f, 0.086f);
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const double s = environment.canvasCardRenderScale;
  const double radius = kCornerRadius * s;
  // While anything moves, the shadows and the resting border are left out; a selected note keeps
  // its border.
  const bool moving = environment.canvasIsPanning || environment.canvasIsZooming || environment.canvasCardIsDragging;
  const bool selected = m_options.isSelected && m_options.drawsSelectionChrome;
  const QColor& accent = layerAccentColor(CardKind::stickyNote);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (!moving) {
    paintRoundedShadow(painter, note, radius, stickyNoteAlpha(shadowBase, 0.5), 4, QPointF(0, 1));
    if (selected) paintRoundedShadow(painter, note, radius, stickyNoteAlpha(accent, 0.15), 6, QPointF(0, 0));
  }
  QPainterPath outline;
  outline.addRoundedRect(note, radius, radius);
  const double hover = hoverProgress();
  painter.fillPath(outline, stickyNoteBlend(stickyNoteFill(), stickyNoteHoverFill(), hover));

  // During an edit the child editor shows the text, and painting it here as well would show it
  // twice.
  if (!m_options.isEditing) {
    const double inset = kPadding * s;
    // A note smaller than twice the padding gets an empty text area, not a negative one.
    const QRectF textArea(note.left() + inset, note.top() + inset, std::max(0.0, note.width() - 2 * inset),
                          std::max(0.0, note.height() - 2 * inset));
    const std::optional<TextStyleModifier::ResolvedStyle> style = stickyNoteTextStyle(m_options.card);
    const QString text = displayText();
    painter.save();
    painter.setClipPath(outline);
    // Narrows the rounded outline's clip to the padded area, so long text is cut at the padding
    // and never spills over the corners.
    painter.setClipRect(textArea, Qt::IntersectClip);
    painter.setFont(stickyNoteDrawingFont(style, fittedFontSize(), s));
    painter.setPen(text.isEmpty() ? stickyNotePlaceholderInk() : stickyNoteInk());
    painter.drawText(textArea, static_cast<int>(stickyNoteAlignment(style)) | Qt::TextWordWrap,
                     text.isEmpty() ? stickyNotePlaceholderText() : text);
    painter.restore();
  }

  // The order of the cases matters: suppressed chrome removes even the selection border, and
  // selection outranks movement. Halfway through a hover the last case gives a width of 1.875 at
  // an opacity of 0.62. These widths are not multiplied by the render scale, unlike the radius and
  // padding.
  std::optional<std::pair<QColor, double>> border;
  if (environment.canvasSuppressSnapshotChrome) {
    border.reset();
  } else if (selected) {
    border = std::pair(stickyNoteAlpha(accent, 0.9), 3.0);
  } else if (moving) {
    border.reset();
  } else {
    // Resting 1.5 at 0.52, hovered 2.25 at 0.72, eased between.
    border = std::pair(stickyNoteAlpha(accent, 0.52 + 0.2 * hover), 1.5 + 0.75 * hover);
  }
  if (border) {
    QPen pen(border->first, border->second, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
  }
  painter.restore();
}

}  // namespace vorn
