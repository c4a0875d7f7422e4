/*
 * Shows the card's text in a centred Markdown editor and floats one element over it that fits the
 * studio's phase: a selection bar, a running chip, a proposal or a failure. Selections made in the
 * editor go to the studio state, whose signals come back here. refreshAnchor() then measures the
 * passage concerned, rebuildOverlay() makes or keeps the element, and placeOverlay() positions it.
 * Buttons in the elements call the actions given to the constructor. Scrolling and resizing enter
 * the same chain at refreshAnchor(), because they move the passage on screen.
 */
#include "generation/views/textstudio/TextStudioReaderColumn.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/markdown/MarkdownTextEditor.h"
#include "design/tokens/Palette.h"
#include "generation/textstudio/TextStudioText.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioResultPanels.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace vorn {

using namespace TextStudioLook;
using PhaseKind = TextStudioPhase::Kind;

namespace {

// Transparent margin around the visible bar in which its shadow is painted. It is deeper below
// because the shadow is shifted down by 5. The layout, the painting and placeOverlay() all have to
// use the same margins, or button, shape and position drift apart.
const QMargins kBarShadowRoom(12, 8, 12, 18);


}  // namespace

// ---- Selection bar ------------------------------------------------------------------------------------------------

double TextStudioSelectionBar::buttonFillOpacity(bool pressed, bool hovered) {
  // A press wins over the hover that normally goes with it.
  if (pressed) return 0.20;
  return hovered ? 0.11 : 0;
}

TextStudioSelectionBar::TextStudioSelectionBar(std::function<void()> onRewrite, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("text-studio-selection-bar"));
  setAccessibleName(QStringLiteral("Selection actions"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(QMargins(4, 4, 4, 4) + kBarShadowRoom);
  m_button = new TextStudioButton(
      [](const TextStudioButton::FaceState& state) {
        // The hover fill eases in; a press shows the pressed fill at once.
        const double opacity = state.pressed ? buttonFillOpacity(true, false) : buttonFillOpacity(false, true) * state.hover;
        // Halfway through the easing, with a hover of 0.5, the opacity is 0.11 * 0.5 = 0.055.
        return RoundedSurface::Look{Palette::withOpacity(accentViolet(), opacity), Qt::transparent, 5};
      },
      this);
  m_button->setObjectName(QStringLiteral("text-studio-selection-rewrite"));
  m_button->setAccessibleName(QStringLiteral("Rewrite…"));
  m_button->setHoverSeconds(0.08);
  m_button->setFixedHeight(26);
  m_button->row()->setContentsMargins(12, 0, 12, 0);
  m_button->row()->setSpacing(8);
  m_button->row()->addWidget(new GenerationViewPieces::Dot(accentViolet(), m_button));
  m_button->row()->addWidget(text(QStringLiteral("Rewrite…"),
                                  systemRole(12, VornTypography::Weight::medium, VornTypography::TextStyle::callout),
                                  primaryText(), m_button));
  passClicksThrough(m_button);
  // The callback is moved into the connection and may be empty, in which case a click does
  // nothing.
  connect(m_button, &QAbstractButton::clicked, this, [onRewrite = std::move(onRewrite)] {
    if (onRewrite) onRewrite();
  });
  row->addWidget(m_button);
  adjustSize();
}

void TextStudioSelectionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = QRectF(rect()).marginsRemoved(QMarginsF(kBarShadowRoom));
  VornFoundation::SoftShadow::paint(painter, shape, 8, Palette::srgb(0, 0, 0, 0.42), 12, QPointF(0, 5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(raisedSurface());
  painter.drawRoundedRect(shape, 8, 8);
  painter.setPen(QPen(Palette::withOpacity(primaryText(), 0.14), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

// ---- Running chip -------------------------------------------------------------------------------------------------

std::optional<QString> TextStudioRunningChip::modelText(const std::optional<QString>& modelID) {
  // Without a model the constructor leaves out both the name and the dot before it.
  if (!modelID) return std::nullopt;
  return TextStudioText::modelShortName(*modelID).toUpper();
}

TextStudioRunningChip::TextStudioRunningChip(const std::optional<QString>& modelID, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("text-studio-running"));
  setAccessibleName(QStringLiteral("Rewriting the selected passage"));
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  const auto capsuleLook = [] {
    RoundedSurface::Look look{surface(), Palette::withOpacity(accentViolet(), 0.42), 14};
    return look;
  };
  auto* capsule = new RoundedSurface(capsuleLook(), this);
  m_capsule = capsule;
  capsule->setFixedHeight(28);
  auto* row = new QHBoxLayout(capsule);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  VornFoundation::Surface::ActivityRingOptions ring;
  ring.indeterminate = true;
  ring.diameter = 14 * 0.62;
  auto* spinner = new VornFoundation::Surface::ActivityRing(ring, capsule);
  spinner->setFixedSize(14, 14);
  row->addWidget(spinner);
  const VornTypography::Role role = systemRole(12, VornTypography::Weight::medium, VornTypography::TextStyle::callout);
  row->addWidget(text(QStringLiteral("Rewriting…"), role, secondaryText(), capsule));
  if (const std::optional<QString> model = modelText(modelID)) {
    row->addWidget(text(QStringLiteral("·"), role, faintText(), capsule));
    QLabel* name = text(*model, figureRole(), mutedText(), capsule);
    name->setObjectName(QStringLiteral("text-studio-running-model"));
    row->addWidget(name);
  }
  box->addWidget(capsule);
  // placeOverlay() gives this widget the full column width; the stretch takes up the rest so that
  // the capsule keeps its natural width at the leading edge.
  box->addStretch(1);
}

// ---- Reader -------------------------------------------------------------------------------------------------------

TextStudioReaderColumn::TextStudioReaderColumn(TextStudioState& studio, VornFoundation::Binding<QString> text,
                                               Actions actions, QWidget* parent)
    : QWidget(parent),
      m_studio(&studio),
      m_text(std::move(text)),
      m_actions(std::move(actions)),
      m_controller(std::make_shared<VornFoundation::MarkdownTextEditorController>()) {
  setObjectName(QStringLiteral("text-studio-reader"));
  VornFoundation::MarkdownTextEditorOptions options;
  options.text = m_text;
  options.isFocused = false;
  options.isScrollEnabled = true;
  options.controller = m_controller;
  // The editor's options hold these callbacks, so they go through a guarded pointer and do nothing
  // once the column is gone.
  QPointer<TextStudioReaderColumn> self(this);
  options.onSelectionChange = [self](const VornFoundation::MarkdownTextSelection& selection) {
    if (!self || !self->m_studio) return;
    // The studio announces the change with selectionChanged, connected below to refreshAnchor(),
    // so this callback need not touch the overlay itself.
    self->m_studio->setSelection(TextStudioSelection{
        {selection.range.location, selection.range.length}, selection.text, selection.rect});
  };
  // Rectangles are measured relative to the visible part of the text, so a scroll makes the stored
  // anchor stale even though the range is unchanged.
  options.onViewportChange = [self] {
    if (self) self->refreshAnchor();
  };
  m_editor = new VornFoundation::MarkdownTextEditor(std::move(options), this);
  // The text view is what takes the keyboard, so the name a screen reader says is its own.
  m_editor->textView()->setAccessibleName(QStringLiteral("Card text"));
  m_editor->textView()->installEventFilter(this);
  // Needs m_editor, whose options it copies and sets again.
  applyEditing();
  connect(&studio, &TextStudioState::selectionChanged, this, &TextStudioReaderColumn::refreshAnchor);
  connect(&studio, &TextStudioState::phaseChanged, this, [this] {
    // Set just for the length of this call: rebuildOverlay() reads the flag to decide whether to
    // ease the swap, and every other path into it swaps at once.
    m_isChangingPhase = true;
    refreshAnchor();
    m_isChangingPhase = false;
  });
  connect(&studio, &TextStudioState::isEditingChanged, this, [this] {
    applyEditing();
    refreshAnchor();
    // The writing ended with the keyboard in the text (Escape): it stays there, now read rather than typed into,
    // and a screen reader is told so once.
    QTextEdit* view = textView();
    if (!m_studio->isEditing() && view && view->hasFocus()) VornFoundation::tellFocusAgain(view);
  });
  // The panels show the current quote.
  connect(&studio, &TextStudioState::estimateChanged, this, &TextStudioReaderColumn::rebuildOverlay);
  connect(&studio, &TextStudioState::estimateFingerprintChanged, this, &TextStudioReaderColumn::rebuildOverlay);
}

TextStudioReaderColumn::~TextStudioReaderColumn() {
  // The studio may be gone before this widget; if it is still there, it must not keep a reader
  // that is being destroyed.
  if (m_studio) m_studio->reader().detach(this);
}

VornFoundation::PresenceTransition TextStudioReaderColumn::presenceTransition(const QWidget* element) {
  // The bar over a passage grows from its bottom-leading corner, the elements under it from their top-leading one.
  if (qobject_cast<const TextStudioSelectionBar*>(element))
    return VornFoundation::PresenceTransition::scaled(0.97, QPointF(0, 1));
  return VornFoundation::PresenceTransition::scaled(0.98, QPointF(0, 0));
}

// Keeps the offset within the column: -3 becomes 0, and anything beyond kColumnWidth becomes
// kColumnWidth.
double TextStudioReaderColumn::clampedX(double x) { return std::max(std::min(x, kColumnWidth), 0.0); }

// The result is relative to the column's left edge, not the widget's; placeOverlay() adds
// columnLeft(). No value means that nothing is to be shown.
std::optional<QPointF> TextStudioReaderColumn::overlayOffset(const TextStudioState& studio, const QRectF& anchor) {
  if (anchor.isNull()) return std::nullopt;
  switch (studio.phase().kind) {
    case PhaseKind::reading:
      // A selection of length 0 is a bare caret, which offers nothing to rewrite.
      if (!studio.selection() || studio.selection()->range.length == 0) return std::nullopt;
      // Above the selection; a selection too near the top for that gets the bar below it instead of
      // over its own first line.
      if (anchor.top() - kBarLift < 0) return QPointF(clampedX(anchor.left()), anchor.bottom() + kDrop);
      return QPointF(clampedX(anchor.left()), anchor.top() - kBarLift);
    // No element floats over the text while a rewrite is composed, even though the passage has an
    // anchor.
    case PhaseKind::composing:
      return std::nullopt;
    case PhaseKind::running:
    case PhaseKind::proposing:
    case PhaseKind::failed:
      return QPointF(clampedX(anchor.left()), anchor.bottom() + kDrop);
  }
  return std::nullopt;
}

void TextStudioReaderColumn::applyEditing() {
  if (!m_studio) return;
  // Starts from the editor's present options so that the text binding, the controller and the
  // callbacks set in the constructor survive the change.
  VornFoundation::MarkdownTextEditorOptions options = m_editor->options();
  VornFoundation::MarkdownTextEditorConfiguration configuration;
  configuration.fontSize = 14.5;
  configuration.foregroundColor = primaryText();
  configuration.fontFamily = VornFoundation::MarkdownTextFontFamily::system();
  configuration.alignment = Qt::AlignLeft;
  configuration.lineSpacing = 8;
  configuration.paragraphSpacing = 14;
  configuration.headingParagraphSpacing = 18;
  // Markers and editability change together: the Markdown signs are visible while the text can be
  // typed into and hidden while it is read.
  configuration.showsSyntaxMarkers = m_studio->isEditing();
  options.configuration = configuration;
  options.isEditable = m_studio->isEditing();
  options.isFocused = false;
  m_editor->setOptions(std::move(options));
}

void TextStudioReaderColumn::refreshText() { m_editor->refresh(); }

bool TextStudioReaderColumn::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Tab out of the text (Tab types a tab there) is done with the writing, as Escape is; a click elsewhere leaves
  // the editing as it was.
  if (event->type() == QEvent::FocusOut && m_studio && m_studio->isEditing() && watched == textView()) {
    // The cast is valid because the event type was tested above. The event is not consumed, so the
    // text view still handles its own loss of focus.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) m_studio->setEditing(false);
  }
  return QWidget::eventFilter(watched, event);
}

void TextStudioReaderColumn::focusText() {
  // A view that is missing or out of sight is left alone, so the keyboard does not go to something
  // the user cannot see.
  if (QTextEdit* view = textView(); view && VornFoundation::isInSight(view)) view->setFocus(Qt::OtherFocusReason);
}

QTextEdit* TextStudioReaderColumn::textView() const { return m_controller->textView(); }

qint64 TextStudioReaderColumn::textLength() const {
  QTextEdit* view = textView();
  // QTextDocument counts the closing paragraph separator as a character, so an empty document
  // reports 1 and has length 0 here.
  return view ? view->document()->characterCount() - 1 : 0;
}

void TextStudioReaderColumn::selectRange(const TextStudioRange& range) {
  QTextEdit* view = textView();
  // A range that does not fit the present text, for example one taken before the text got shorter,
  // is ignored rather than cut.
  if (!view || !range.fits(textLength())) return;
  QTextCursor cursor(view->document());
  cursor.setPosition(int(range.location));
  // The first call put both ends of the cursor at the start; keeping the anchor there while moving
  // to the end is what makes the selection.
  cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
  view->setTextCursor(cursor);
}

void TextStudioReaderColumn::scrollRangeToVisible(const TextStudioRange& range) {
  QTextEdit* view = textView();
  if (!view || !range.fits(textLength())) return;
  // Scrolls without moving the caret, so the selection the studio made stays.
  QTextCursor cursor(view->document());
  cursor.setPosition(int(range.location));
  const QRect start = view->cursorRect(cursor);
  cursor.setPosition(int(range.end()));
  // Joining the caret rectangles at both ends gives the vertical extent of the passage, in
  // viewport coordinates, where 0 is the top visible line of pixels.
  const QRect span = start.united(view->cursorRect(cursor));
  QScrollBar* bar = view->verticalScrollBar();
  const int visible = view->viewport()->height();
  if (span.top() < 0) {
    // The top is negative here: with the bar at 200 and a top of -40 it moves to 160, which brings
    // the start to the upper edge.
    bar->setValue(bar->value() + span.top());
  } else if (span.bottom() > visible) {
    // Scrolls just far enough, but never past the start. With 400 visible, a span from 350 to 450
    // moves by 50; one from 100 to 700 cannot fit and moves by 100, not 300, so that its beginning
    // shows.
    bar->setValue(bar->value() + std::min(span.top(), span.bottom() - visible));
  }
}

void TextStudioReaderColumn::refreshAnchor() {
  if (!m_studio) return;
  const TextStudioPhase& phase = m_studio->phase();
  std::optional<TextStudioRange> range;
  switch (phase.kind) {
    case PhaseKind::reading:
      // Without a range the anchor below stays null, and overlayOffset() then shows nothing.
      if (m_studio->selection() && m_studio->selection()->range.length != 0) range = m_studio->selection()->range;
      break;
    case PhaseKind::composing:
    case PhaseKind::running:
      // From composing on, the passage comes from the phase and not from the live selection, so
      // the anchor holds if the selection changes meanwhile.
      if (phase.scope) range = phase.scope->range;
      break;
    case PhaseKind::proposing:
      if (phase.proposal) range = phase.proposal->scope.range;
      break;
    case PhaseKind::failed:
      if (phase.failure) range = phase.failure->scope.range;
      break;
  }
  QRectF anchor;
  if (range) {
    anchor = m_controller->rect({int(range->location), int(range->length)});
    // While reading, a selection the editor cannot measure falls back to where it reported the selection.
    if (anchor.isNull() && phase.kind == PhaseKind::reading) anchor = m_studio->selection()->rect;
  }
  if (anchor != m_anchorRect) m_anchorRect = anchor;
  // Runs even when the anchor is unchanged, because a new phase over the same passage needs
  // another element.
  rebuildOverlay();
}

void TextStudioReaderColumn::rebuildOverlay() {
  if (!m_studio) return;
  const std::optional<QPointF> offset = overlayOffset(*m_studio, m_anchorRect);
  const TextStudioPhase& phase = m_studio->phase();
  const std::optional<qint64> credits = m_studio->quotedCredits();
  const bool shown = offset.has_value();
  // While reading the bar stays the same whatever the selection; the other elements follow their phase.
  const bool same = m_overlay && shown == m_overlayShown && m_overlayPhase && m_overlayPhase->kind == phase.kind &&
                    (phase.kind == PhaseKind::reading || (*m_overlayPhase == phase && m_overlayCredits == credits));
  // Keeping an unchanged element avoids replacing a button under the pointer while the text
  // scrolls. With nothing on show this branch is entered as well, but there is then nothing to
  // dismiss.
  if (!same) {
    // Only a phase change brings its element in and takes the old one out with an easing; a new selection or
    // quote swaps them at once.
    const int milliseconds = m_isChangingPhase && isVisible() ? VornFoundation::presenceMilliseconds(kPhaseSeconds) : 0;
    // The element may be the one whose button is being clicked: it goes once the click is over.
    if (m_overlay) VornFoundation::dismissPresence(m_overlay, presenceTransition(m_overlay), milliseconds);
    // The old element may still be easing out; letting go of it here means placeOverlay() no
    // longer moves it.
    m_overlay = nullptr;
    m_overlayShown = shown;
    // A copy, so that the next call can compare the whole phase, and with it the proposal or
    // failure on show, with the current one.
    m_overlayPhase = phase;
    m_overlayCredits = credits;
    if (shown) {
      QWidget* made = nullptr;
      switch (phase.kind) {
        case PhaseKind::reading:
          made = new TextStudioSelectionBar(m_actions.onRewrite, this);
          break;
        case PhaseKind::running:
          made = new TextStudioRunningChip(m_studio->modelID(), this);
          break;
        case PhaseKind::proposing:
          // refreshAnchor() gives this phase an anchor just when it carries a proposal, and
          // without an anchor nothing is shown; the dereference relies on that. The failure below
          // works the same way.
          made = new TextStudioProposalPanel(*phase.proposal, credits, m_actions.onKeepProposal,
                                             m_actions.onDiscardProposal, m_actions.onRetryRewrite, this);
          break;
        case PhaseKind::failed:
          made = new TextStudioFailurePanel(*phase.failure, credits, m_actions.onRetryRewrite,
                                            m_actions.onDismissFailure, this);
          break;
        case PhaseKind::composing:
          break;
      }
      m_overlay = made;
      if (made) {
        // Hidden first so that the transition starts from an absent element.
        made->hide();
        VornFoundation::setPresent(made, true, presenceTransition(made), milliseconds);
      }
    }
  }
  // Also needed for a kept element, since its anchor may have moved.
  placeOverlay();
}

// Half of the spare width on each side: a widget 100 wider than the column starts it at 50. A
// narrower widget starts it at 0.
double TextStudioReaderColumn::columnLeft() const { return std::max(0.0, (width() - kColumnWidth) / 2); }

void TextStudioReaderColumn::placeOverlay() {
  if (!m_overlay || !m_studio) return;
  const std::optional<QPointF> offset = overlayOffset(*m_studio, m_anchorRect);
  if (!offset) return;
  QPointF at(columnLeft() + offset->x(), offset->y());
  const int columnWidth = int(std::min<double>(kColumnWidth, width()));
  if (auto* panel = qobject_cast<TextStudioResultFrame*>(m_overlay.data())) {
    // A panel under a passage that starts far right keeps to the reader: it narrows to the room left of it, and
    // moves left only when that room is too small to read in.
    const int narrowest = std::min(columnWidth, kNarrowestPanel);
    // In a reader 600 wide whose column fills it, a passage starting at 350 leaves a panel 250
    // wide.
    int shapeWidth = std::min(columnWidth, std::max(0, width() - qRound(at.x())));
    if (shapeWidth < narrowest) {
      shapeWidth = narrowest;
      // If the narrowest panel were 280 in that example, it would start at 320 instead of 350 and
      // end at the reader's right edge.
      at.setX(std::max(0, width() - narrowest));
    }
    const QMargins room = TextStudioResultFrame::shadowRoom();
    // The widget is larger than its visible shape by the shadow room, so the width grows by both
    // sides here and the origin moves back by left and top below.
    const int panelWidth = shapeWidth + room.left() + room.right();
    // The final width has to be known first, because a panel with wrapping text gets taller as it
    // narrows.
    const int height = panel->hasHeightForWidth() ? panel->heightForWidth(panelWidth) : panel->sizeHint().height();
    panel->setGeometry(QRect(QPoint(qRound(at.x()) - room.left(), qRound(at.y()) - room.top()),
                             QSize(panelWidth, std::max(height, panel->minimumSizeHint().height()))));
  } else if (qobject_cast<TextStudioRunningChip*>(m_overlay.data())) {
    m_overlay->setGeometry(QRect(at.toPoint(), QSize(columnWidth, 28)));
  } else {
    m_overlay->adjustSize();
    // Moves the widget back by its shadow margin so that the visible bar, not the transparent
    // edge, lands on the offset.
    m_overlay->move(qRound(at.x()) - kBarShadowRoom.left(), qRound(at.y()) - kBarShadowRoom.top());
  }
  // The editor is a sibling that covers the same area, so the element has to be on top of it.
  m_overlay->raise();
}

void TextStudioReaderColumn::setAttached(bool attached) {
  if (!m_studio) return;
  if (attached) {
    m_studio->reader().attach(this);
  } else {
    m_studio->reader().detach(this);
  }
}

void TextStudioReaderColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the editor, so its place is set here: as wide as the column or the widget,
  // whichever is smaller, and at full height.
  m_editor->setGeometry(QRect(qRound(columnLeft()), 0, int(std::min<double>(kColumnWidth, width())), height()));
  // Comes after the new geometry, since a different width can wrap the lines anew and move the
  // passage.
  refreshAnchor();
}

}  // namespace vorn
