/*
 * Provides the inspector's multi-line text fields for a text overlay, the lines of a caption
 * transcript and a text card. Typing goes into a draft through the editor's binding, and the model
 * hears of it when the field loses focus with a changed draft. The overlay and card fields switch
 * between stored text and draft by a focus flag, while each caption row shows its own draft
 * throughout. The overlay hands its text to a callback; the other two write to the timeline or
 * canvas directly.
 */
#include "inspector/sections/TextContentSections.h"

#include "design/inputs/MultilineEditor.h"
#include "design/surfaces/PropSectionViews.h"
#include "editor/CanvasState.h"
#include "editor/TimelineState.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vorn {

TextOverlayContentPropertyGroup::TextOverlayContentPropertyGroup(QString string,
                                                                 std::function<void(const QString&)> onCommit,
                                                                 QWidget* parent)
    : QWidget(parent), m_string(std::move(string)), m_onCommit(std::move(onCommit)) {
  setObjectName(QStringLiteral("inspector-text-overlay-content"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  VornFoundation::MultilineEditorOptions options;
  options.placeholder = QStringLiteral("Text");
  // Shows the stored text until the user starts editing, then the draft.
  options.text = VornFoundation::Binding<QString>([this] { return m_isEditing ? m_draft : m_string; },
                                                  [this](const QString& text) { m_draft = text; });
  options.accessibilityIdentifier = QStringLiteral("inspector-text-overlay-editor");
  options.onFocusChange = [this](bool focused) { focusChanged(focused); };
  options.onKeyboardRelease = [this] {
    // Read at the time of the call, so the handler can be set after construction. The local copy
    // keeps the function alive if running it replaces the member or destroys this widget.
    if (const std::function<void()> after = m_onKeyboardRelease) after();
  };
  m_editor = new VornFoundation::MultilineEditor(std::move(options), this);
  stack->addWidget(m_editor);
}

// During editing just the stored string changes: the draft stays on screen and is compared with
// the new string when focus leaves.
void TextOverlayContentPropertyGroup::setString(const QString& string) {
  if (string == m_string) return;
  m_string = string;
  if (!m_isEditing) m_editor->refresh();
}

void TextOverlayContentPropertyGroup::focusChanged(bool focused) {
  if (focused) {
    // Filled before the flag is set, because the binding shows the draft from then on.
    m_draft = m_string;
    m_isEditing = true;
    return;
  }
  // A loss of focus without a preceding gain must not commit: with "Hello" stored and the draft
  // still empty, it would overwrite the text with nothing.
  if (!m_isEditing) return;
  m_isEditing = false;
  if (m_draft == m_string) return;
  // Flag and string are settled before the callback, so a setString() with the same text from
  // inside it returns early.
  m_string = m_draft;
  if (m_onCommit) m_onCommit(m_draft);
}

CaptionTranscriptSection::CaptionTranscriptSection(TimelineState& timeline, const QUuid& clipID, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("inspector-caption-transcript"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(new PropSectionHeader(QStringLiteral("TRANSCRIPT"), this));
  const auto found = timeline.findClip(clipID);
  // A missing clip or one without a transcript leaves the heading alone, with no rows.
  if (!found || !found->clip.captionTranscript) return;
  // The handlers below can outlive the timeline; the guarded pointer then reads null and the edit
  // is dropped.
  QPointer<TimelineState> guardedTimeline(&timeline);
  for (const CaptionLine& line : found->clip.captionTranscript->lines) {
    // Shared by the row's binding and focus handler, which live on after this loop pass ends.
    auto draft = std::make_shared<QString>(line.text());
    const QUuid lineID = line.id;
    VornFoundation::MultilineEditorOptions options;
    options.placeholder = QStringLiteral("Caption line");
    options.text =
        VornFoundation::Binding<QString>([draft] { return *draft; }, [draft](const QString& text) { *draft = text; });
    options.minHeight = 36;
    options.maxHeight = 96;
    options.accessibilityIdentifier = QStringLiteral("inspector-caption-line-") + lineID.toString(QUuid::WithoutBraces);
    // Captures identifiers and text by value, since the clip found above is gone when the handler
    // runs.
    options.onFocusChange = [guardedTimeline, clipID, lineID, draft, original = line.text()](bool focused) {
      if (focused || !guardedTimeline || *draft == original) return;
      guardedTimeline->updateCaptionLineText(clipID, lineID, *draft);
    };
    auto* row = new VornFoundation::MultilineEditor(std::move(options), this);
    stack->addWidget(row);
    m_rows << row;
  }
}

TextPropertyGroup::TextPropertyGroup(CanvasState& canvas, const QUuid& cardID, bool showsHeader, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_cardID(cardID) {
  setObjectName(QStringLiteral("inspector-text-card-text"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  if (showsHeader) stack->addWidget(new PropSectionHeader(QStringLiteral("TEXT"), this));
  VornFoundation::MultilineEditorOptions options;
  options.placeholder = QStringLiteral("Write something…");
  options.text = VornFoundation::Binding<QString>([this] { return m_isFocused ? m_draft : storedText(); },
                                                  [this](const QString& text) { m_draft = text; });
  options.minHeight = 120;
  options.maxHeight = 480;
  options.accessibilityIdentifier = QStringLiteral("inspector-text-card-editor");
  options.onFocusChange = [this](bool focused) {
    if (focused) {
      // Same order as in the overlay field: draft first, then the flag that makes the binding show
      // it.
      m_draft = storedText();
      m_isFocused = true;
      return;
    }
    if (!m_isFocused) return;
    // Cleared before the write, so a cardsChanged caused by it may refresh the field.
    m_isFocused = false;
    // The card may have been removed during typing. storedText() is then empty, so a draft of
    // "abc" would count as a change without the second test.
    if (m_draft == storedText() || !m_canvas.card(m_cardID)) return;
    const QString text = m_draft;
    m_canvas.updateCard(m_cardID, [text](CanvasCard card) {
      // Clearing the field stores an empty string rather than an absent one; storedText() reads
      // both as empty.
      card.metadata.scriptText = text;
      return card;
    });
  };
  m_editor = new VornFoundation::MultilineEditor(std::move(options), this);
  stack->addWidget(m_editor);
  // The card's text is written elsewhere too (a note typed into on the canvas): the field follows it while it is
  // not itself being typed into.
  connect(&m_canvas, &CanvasState::cardsChanged, this, [this] {
    if (!m_isFocused) m_editor->refresh();
  });
}

// A missing card and a card without text both give an empty string, so focusing and leaving an
// empty field writes nothing.
QString TextPropertyGroup::storedText() const {
  const std::optional<CanvasCard> card = m_canvas.card(m_cardID);
  return card ? card->metadata.scriptText.value_or(QString()) : QString();
}

}  // namespace vorn
