/*
 * Builds the form for a new text snippet and keeps the working copy of both texts in m_options.
 * Edits in the name field and the body editor are written there and followed by textsChanged(),
 * which announces that the Save button's accessibility value may have changed. Pressing Save runs
 * save(), which asks canSave() again and passes trimmed copies to onSave. Neither Save nor Cancel
 * closes or clears anything here; that is left to the callbacks.
 */
#include "library/views/LibraryTextEditorSheet.h"

#include "design/controls/ActionButton.h"
#include "design/inputs/MultilineEditor.h"
#include "design/tokens/Palette.h"
#include "library/views/LibraryScreenChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {

namespace {

using Weight = VornTypography::Weight;
using Style = VornTypography::TextStyle;

// Save tells assistive technology whether pressing it would do anything.
class LibrarySnippetSaveButton : public VornFoundation::ActionButton {
 public:
  LibrarySnippetSaveButton(VornFoundation::ActionButtonOptions options, std::function<bool()> canSave, QWidget* parent)
      : ActionButton(std::move(options), parent), m_canSave(std::move(canSave)) {}
  // Asks canSave at each query and stores no result, so the answer matches the texts at that
  // moment. The callback must be set, because it is called without a check.
  QString accessibilityValue() const override {
    return m_canSave() ? QStringLiteral("Ready to save") : QStringLiteral("Name and body required");
  }

 private:
  std::function<bool()> m_canSave;
};

// The name field's fill and hairline lie behind the plain line edit.
class LibrarySnippetNameBox : public QWidget {
 public:
  explicit LibrarySnippetNameBox(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    LibraryChrome::roundedRect(painter, rect(), 6, Palette::surfaceRaised(), Palette::borderSoft());
  }
};

// The parent owns the label. Only the text colour of its palette changes; the other colours stay
// as inherited.
QLabel* snippetFieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = LibraryChrome::font(10, Weight::semibold, Style::caption2);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, Palette::textTertiary());
  label->setPalette(colours);
  return label;
}

}  // namespace

LibraryTextEditorSheet::LibraryTextEditorSheet(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("library.textSnippet.sheet"));
  setAccessibleName(QStringLiteral("New text snippet"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);

  auto* title = new QLabel(QStringLiteral("New text snippet"), this);
  title->setFont(LibraryChrome::font(15, Weight::semibold, Style::headline));
  QPalette titleColours = title->palette();
  titleColours.setColor(QPalette::WindowText, Palette::textPrimary());
  title->setPalette(titleColours);
  column->addWidget(title);

  auto* nameBlock = new QVBoxLayout;
  nameBlock->setSpacing(4);
  nameBlock->addWidget(snippetFieldLabel(QStringLiteral("Name"), this));
  auto* nameBox = new LibrarySnippetNameBox(this);
  // Side margins of 10 keep the text off the box's rounded outline, which the box paints itself.
  auto* nameRow = new QHBoxLayout(nameBox);
  nameRow->setContentsMargins(10, 0, 10, 0);
  m_nameField = new QLineEdit(m_options.name, nameBox);
  m_nameField->setObjectName(QStringLiteral("library.textSnippet.name"));
  m_nameField->setAccessibleName(QStringLiteral("Text snippet name"));
  m_nameField->setFrame(false);
  m_nameField->setPlaceholderText(QStringLiteral("Untitled snippet"));
  m_nameField->setFont(LibraryChrome::font(13, Weight::regular, Style::subheadline));
  QPalette fieldColours = m_nameField->palette();
  // A clear base lets the fill painted by the box behind show through the field.
  fieldColours.setColor(QPalette::Base, Qt::transparent);
  fieldColours.setColor(QPalette::Text, Palette::textPrimary());
  fieldColours.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  m_nameField->setPalette(fieldColours);
  m_nameField->setAttribute(Qt::WA_MacShowFocusRect, false);
  nameRow->addWidget(m_nameField);
  nameBlock->addWidget(nameBox);
  column->addLayout(nameBlock);
  // textEdited reports only the user's edits. Calling setText() on nameField() changes what is
  // shown but not m_options.name, which canSave() and save() read.
  connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_options.name = text;
    textsChanged();
  });

  auto* bodyBlock = new QVBoxLayout;
  bodyBlock->setSpacing(4);
  bodyBlock->addWidget(snippetFieldLabel(QStringLiteral("Body"), this));
  VornFoundation::MultilineEditorOptions body;
  // The editor has no separate text to hand back at the end: reads come from m_options.snippetBody
  // and writes go to it, so save() finds the current body there. Both lambdas use this, so the
  // sheet must outlive their use.
  body.text = VornFoundation::Binding<QString>([this] { return m_options.snippetBody; },
                                               [this](const QString& text) {
                                                 m_options.snippetBody = text;
                                                 textsChanged();
                                               });
  body.minHeight = 180;
  body.maxHeight = 320;
  body.backgroundTone = VornFoundation::MultilineEditorTone::standard;
  body.accessibilityIdentifier = QStringLiteral("library.textSnippet.body");
  m_bodyEditor = new VornFoundation::MultilineEditor(std::move(body), this);
  m_bodyEditor->setAccessibleName(QStringLiteral("Text snippet body"));
  bodyBlock->addWidget(m_bodyEditor);
  column->addLayout(bodyBlock);

  auto* buttons = new QHBoxLayout;
  // The leading stretch pushes both buttons to the right edge.
  buttons->addStretch(1);
  VornFoundation::ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.role = VornFoundation::ActionButtonRole::ghost;
  cancel.size = VornFoundation::ActionButtonSize::compact;
  cancel.accessibilityLabel = QStringLiteral("Cancel text snippet");
  cancel.accessibilityIdentifier = QStringLiteral("library.textSnippet.cancel");
  cancel.action = [this] {
    // The callback is optional, and calling an empty std::function would throw.
    if (m_options.onCancel) m_options.onCancel();
  };
  m_cancel = new VornFoundation::ActionButton(std::move(cancel), this);
  buttons->addWidget(m_cancel);
  VornFoundation::ActionButtonOptions save;
  save.title = QStringLiteral("Save");
  save.role = VornFoundation::ActionButtonRole::primary;
  save.size = VornFoundation::ActionButtonSize::compact;
  save.accessibilityLabel = QStringLiteral("Save text snippet");
  save.accessibilityIdentifier = QStringLiteral("library.textSnippet.save");
  // The local options object named save hides the method of that name, so the call needs this->.
  save.action = [this] { this->save(); };
  m_save = new LibrarySnippetSaveButton(
      std::move(save), [this] { return canSave(); }, this);
  buttons->addWidget(m_save);
  column->addLayout(buttons);
}

// Tests trimmed copies and leaves the stored texts alone. A name of two spaces counts as empty, so
// the answer is false however long the body is.
bool LibraryTextEditorSheet::canSave() const {
  return !LibraryChrome::trimmedSpacesAndTabs(m_options.name).isEmpty() &&
         !LibraryChrome::trimmedSpacesAndTabs(m_options.snippetBody).isEmpty();
}

void LibraryTextEditorSheet::save() {
  // The button stays enabled and save() is public, so the check belongs here and not only in the
  // button's accessibility value.
  if (!canSave() || !m_options.onSave) return;
  // Only the copies handed over are trimmed: a name typed as "  Intro " arrives as "Intro", while
  // the field still shows the spaces. Nothing records that a save took place, so a second press
  // calls onSave again.
  m_options.onSave(LibraryChrome::trimmedSpacesAndTabs(m_options.name),
                   LibraryChrome::trimmedSpacesAndTabs(m_options.snippetBody));
}

// The Save button works out its value on demand, so this signal is what tells listeners to ask
// again. It needs m_save, so no edit may arrive before the constructor has created that button.
void LibraryTextEditorSheet::textsChanged() { Q_EMIT m_save->accessibilityChanged(); }

void LibraryTextEditorSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::backgroundDeep());
}

}  // namespace vorn
