/*
 * Shows the Markdown editor by itself and inside an editable text box, with styled, short and
 * empty text. Each entry builds a new widget through one of two helpers, and both get their editor
 * from the same function, so font size, colour and spacing agree throughout. The bare editors are
 * sized to their whole text and do not scroll, while those in boxes scroll. The section is
 * registered by a constant that is initialised at program start.
 */
#include "DesignGallery.h"

#include "design/foundation/ControlConventions.h"
#include "design/markdown/MarkdownTextEditor.h"
#include "design/surfaces/EditableTextBox.h"
#include "design/tokens/Palette.h"

#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// Puts three heading levels, bold, italics, both bullet signs, a rule and an empty line into one
// note, so the entries that use it show all of them together.
const QString kStyledNote = QStringLiteral(
    "# Shot list\n"
    "Opening on the **harbour** at dawn, *slow* push in.\n"
    "\n"
    "## Coverage\n"
    "- wide from the pier\n"
    "- close on the ropes, **handheld**\n"
    "* a long insert of the gulls that wraps onto a second line in the box\n"
    "---\n"
    "### Notes\n"
    "Keep the *colour* cool until the sun clears the cranes.");

MarkdownTextEditorConfiguration noteConfiguration(bool showsMarkers) {
  MarkdownTextEditorConfiguration configuration;
  configuration.fontSize = 13;
  configuration.foregroundColor = Palette::srgb(0.929, 0.91, 0.878);
  configuration.lineSpacing = 2;
  configuration.paragraphSpacing = 6;
  configuration.headingParagraphSpacing = 10;
  configuration.showsSyntaxMarkers = showsMarkers;
  return configuration;
}

// Visible markers and editing go together here: an editor that collapses its markers is also
// read-only.
MarkdownTextEditor* noteEditor(const QString& text, bool showsMarkers, bool scrolling) {
  MarkdownTextEditorOptions options;
  options.text = Binding<QString>::stored(text);
  options.configuration = noteConfiguration(showsMarkers);
  options.isEditable = showsMarkers;
  options.isScrollEnabled = scrolling;
  return new MarkdownTextEditor(std::move(options));
}

QWidget* styledNote(bool showsMarkers) {
  auto* editor = noteEditor(kStyledNote, showsMarkers, false);
  editor->setObjectName(QStringLiteral("vorn-markdown-text-editor"));
  editor->resize(360, 10);
  // The height depends on how the text wraps, so the width is set first and the height for that
  // width after it. With scrolling off, a smaller height would cut off the end of the note.
  editor->resize(360, editor->heightForWidth(360));
  return editor;
}

QWidget* editableBox(const QString& text, bool focused, double minBoxHeight) {
  EditableTextBoxOptions options;
  options.text = text;
  options.title = QStringLiteral("Text");
  options.showsCopyButton = true;
  options.copyAccessibilityLabel = QStringLiteral("Copy text");
  options.placeholder = QStringLiteral("Write the card's text in Markdown");
  options.isEditorFocused = focused;
  options.minBoxHeight = minBoxHeight;
  // The box calls this to get its editor, possibly after this function has returned, so the text
  // is captured by value and not through the reference parameter.
  options.editor = [text] { return noteEditor(text, true, true); };
  auto* box = new EditableTextBox(std::move(options));
  box->setObjectName(QStringLiteral("vorn-foundation-editable-textbox"));
  // The height comes from the finished box, so it takes in the title and the minimum box height as
  // well as the text.
  box->resize(340, box->sizeHint().height());
  return box;
}

void addMarkdownEditor(QList<Entry>& list) {
  list.append(
      {QStringLiteral("MarkdownTextEditor"), QStringLiteral("markers-dimmed"), [] { return styledNote(true); }, {}});
  list.append({QStringLiteral("MarkdownTextEditor"),
               QStringLiteral("markers-collapsed"),
               [] { return styledNote(false); },
               {}});
  list.append({QStringLiteral("EditableTextBox"),
               QStringLiteral("empty"),
               [] { return editableBox(QString(), false, 120); },
               {}});
  list.append({QStringLiteral("EditableTextBox"),
               QStringLiteral("empty-focused"),
               [] { return editableBox(QString(), true, 120); },
               {}});
  // The ten-line note gets a minimum height of 420, where the empty and short texts need just 120.
  list.append({QStringLiteral("EditableTextBox"),
               QStringLiteral("styled-note"),
               [] { return editableBox(kStyledNote, true, 420); },
               {}});
  list.append({QStringLiteral("EditableTextBox"),
               QStringLiteral("short-text"),
               [] { return editableBox(QStringLiteral("A short line."), false, 120); },
               {}});
}

}  // namespace

// Being const, the name stays private to this source file even outside the unnamed namespace.
const bool markdownEditorRegistered = addSection(QStringLiteral("39-markdown-editor"), &addMarkdownEditor);

}  // namespace vorn::DesignGallery
