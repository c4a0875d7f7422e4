/*
 * Registers gallery entries for the text inputs: numeric, rename, multiline, single-line, text box
 * and tag fields. One builder per control fills an options struct, creates the control and sizes
 * it, since no surrounding frame or layout does that here. Entries for the same control reuse its
 * builder, and where arguments are not enough, an action changes the finished widget by sending a
 * focus event, typing text or opening a part of it. The actions cast the widget they receive, so
 * each must be paired with the builder for its own type.
 */
#include "DesignGallery.h"

#include "design/inputs/InlineRenameField.h"
#include "design/inputs/MultilineEditor.h"
#include "design/inputs/NumericField.h"
#include "design/inputs/TagRegistryField.h"
#include "design/inputs/TextField.h"
#include "design/surfaces/TextBox.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

QWidget* opacityField(NumericFieldDensity density) {
  NumericFieldOptions options;
  options.label = QStringLiteral("Opacity");
  options.value = Binding<double>::stored(72.5);
  options.lowerBound = 0;
  options.upperBound = 100;
  options.unit = QStringLiteral("%");
  // The width follows the density, so the compact entry is narrower as well as denser.
  options.width = density == NumericFieldDensity::regular ? 160 : 120;
  options.density = density;
  // Prints one decimal with a dot in any locale: 72.5 stays "72.5" and 100 becomes "100.0". The
  // unit is set separately and does not belong in this text.
  options.formatter = [](double v) { return QString::number(v, 'f', 1); };
  auto* field = new NumericField(std::move(options));
  field->resize(field->sizeHint());
  return field;
}

// The gallery renders its controls unshown, where focus cannot land: the field is told of it as it would be.
void focusNumeric(QWidget* widget) {
  // The builder returns the field itself without a frame, so the widget can be cast directly.
  auto* field = static_cast<NumericField*>(widget);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  // The event goes to the inner line edit, because that is the widget that takes the typing. This
  // runs its focus handling but does not make it the application's focus widget, so code that asks
  // hasFocus() still gets false.
  QCoreApplication::sendEvent(field->lineEdit(), &focusIn);
}

void failNumeric(QWidget* widget) {
  auto* field = static_cast<NumericField*>(widget);
  // The comma stands where the formatter would write a dot. The error entry depends on commit()
  // refusing this text, so it has to stay something the field cannot read as a number.
  field->lineEdit()->setText(QStringLiteral("12,5"));
  field->commit();
}

// Builds the showing, placeholder and editing states. An empty name leaves the placeholder to be
// shown, and `editing` sets the starting mode through the binding, so no click is needed.
QWidget* renameField(const QString& name, bool editing) {
  InlineRenameFieldOptions options;
  options.text = Binding<QString>::stored(name);
  options.font = VornTypography::control13Medium.font();
  options.foreground = Palette::srgb(0.929, 0.91, 0.878);
  options.placeholder = QStringLiteral("Untitled");
  options.editing = Binding<bool>::stored(editing);
  options.startsEditingOnSingleClick = true;
  auto* field = new InlineRenameField(std::move(options));
  field->setObjectName(QStringLiteral("vorn-foundation-inline-rename"));
  // The width is set by hand and the height comes from the finished field, as its hint can depend
  // on the font chosen above.
  field->resize(220, field->sizeHint().height());
  return field;
}

QWidget* multilineEditor(const QString& text, MultilineEditorTone tone) {
  MultilineEditorOptions options;
  options.placeholder = QStringLiteral("Describe the problem");
  options.text = Binding<QString>::stored(text);
  options.minHeight = 72;
  options.maxHeight = 160;
  options.backgroundTone = tone;
  auto* editor = new MultilineEditor(std::move(options));
  // The height is the editor's own hint at this moment; later changes to the text would not resize
  // it here.
  editor->resize(300, editor->sizeHint().height());
  return editor;
}

void focusMultiline(QWidget* widget) {
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  // As with the numeric field, the event is meant for the inner editor and not for the control
  // around it.
  QCoreApplication::sendEvent(static_cast<MultilineEditor*>(widget)->editor(), &focusIn);
}

QWidget* textField(const QString& placeholder, const QString& text, TextFieldKind kind,
                   TextFieldPresentation presentation, std::optional<QString> symbol) {
  // The symbol is optional and is taken by value so that it can be moved into the options. Kind
  // and presentation are separate settings, which lets the password entry use secure text on the
  // entry canvas.
  TextFieldOptions options;
  options.placeholder = placeholder;
  options.text = Binding<QString>::stored(text);
  options.kind = kind;
  options.systemImage = std::move(symbol);
  options.presentation = presentation;
  auto* field = new TextField(std::move(options));
  field->resize(260, field->sizeHint().height());
  return field;
}

void focusTextField(QWidget* widget) {
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(static_cast<TextField*>(widget)->lineEdit(), &focusIn);
}

QWidget* promptBox() {
  TextBoxOptions options;
  // Three line breaks make four paragraphs, one more than the collapsed limit of 3. There is text
  // to hide even before wrapping, so the collapsed and expanded entries differ.
  options.text = QStringLiteral(
      "A slow dolly shot along a rain-soaked street at night, neon signs reflected in the puddles.\n"
      "Warm light spills from a noodle bar; a cyclist passes through the frame from left to right.\n"
      "Keep the grade cool in the shadows and let the highlights bloom softly.\n"
      "End on a close-up of the steam rising from a bowl on the counter.");
  options.title = QStringLiteral("Prompt");
  options.showsCopyButton = true;
  options.copyAccessibilityLabel = QStringLiteral("Copy prompt");
  options.collapsedLineLimit = 3;
  auto* box = new TextBox(std::move(options));
  box->setObjectName(QStringLiteral("vorn-foundation-textbox-prompt"));
  // Wrapped text has no single natural height, so it is asked for at the same width the box is
  // given. Keep the two 320s equal or the text may be cut off or leave a gap.
  box->resize(320, box->heightForWidth(320));
  return box;
}

void expandTextBox(QWidget* widget) {
  auto* box = static_cast<TextBox*>(widget);
  // toggle() flips the state, so this expands only a box that is still collapsed, as promptBox
  // returns it. The height must be measured after the toggle, or the box would keep its collapsed
  // size.
  box->toggle();
  box->resize(320, box->heightForWidth(320));
}

QWidget* tagField() {
  // The two arrays are read by the same index up to the fixed bound of 8, so a new tag needs an
  // entry in each and a higher bound. The last colour is not a valid one on purpose of the data
  // set: that tag shows what the field does when a colour cannot be parsed.
  const char* const names[] = {"Interview",  "B-roll", "Colour grade", "Music",
                               "Voice-over", "Drone",  "Archive",      "Needs review"};
  const char* const colors[] = {"#d75850", "#5080d0", "#e0a040", "#60b070",
                                "#a070d0", "#40b0b0", "#c08060", "not a colour"};
  TagRegistryFieldOptions options;
  for (int i = 0; i < 8; ++i) {
    // A version 5 UUID is computed from the name, so the ids are the same on each run and differ
    // between these tags. Two tags with the same name would get the same id.
    const Tag tag{QUuid::createUuidV5(QUuid(), QString::fromLatin1(names[i])), QString::fromLatin1(names[i]),
                  QString::fromLatin1(colors[i])};
    options.registry.tags.append(tag);
    // Each tag goes into the registry and is also assigned by id, so the field has all eight to
    // show.
    options.tagIDs.append(tag.id);
  }
  auto* field = new TagRegistryField(std::move(options));
  field->setObjectName(QStringLiteral("vorn-foundation-tag-registry"));
  field->resize(260, field->heightForWidth(260));
  return field;
}

// The gallery sizes a control to its size hint, a single row here; the field wraps at the width it is given.
void wrapTagField(QWidget* widget) { widget->resize(260, widget->heightForWidth(260)); }

// The add field is opened first so that its line edit is there to receive the text. The height is
// measured last, because the open editor takes part in the wrapping. "Night" is not among the
// registered tags, so it stands for a new one.
void openTagField(QWidget* widget) {
  auto* field = static_cast<TagRegistryField*>(widget);
  field->openAddField();
  field->addLineEdit()->setText(QStringLiteral("Night"));
  field->resize(260, field->heightForWidth(260));
}

// An empty last item leaves the widget as its builder made it. Both tag entries need an action,
// since the width set in tagField does not survive the gallery's own sizing.
void addTextInputs(QList<Entry>& list) {
  list.append({QStringLiteral("TagRegistryField"), QStringLiteral("eight-tags"), &tagField, &wrapTagField});
  list.append({QStringLiteral("TagRegistryField"), QStringLiteral("adding"), &tagField, &openTagField});
  list.append({QStringLiteral("TextBox"), QStringLiteral("collapsed"), &promptBox, {}});
  list.append({QStringLiteral("TextBox"), QStringLiteral("expanded"), &promptBox, &expandTextBox});
  list.append({QStringLiteral("TextField"),
               QStringLiteral("idle-empty"),
               [] {
                 return textField(QStringLiteral("Email"), QString(), TextFieldKind::text,
                                  TextFieldPresentation::standard, QStringLiteral("envelope"));
               },
               {}});
  list.append({QStringLiteral("TextField"), QStringLiteral("focused"),
               [] {
                 return textField(QStringLiteral("Email"), QStringLiteral("ada@example.com"), TextFieldKind::text,
                                  TextFieldPresentation::standard, QStringLiteral("envelope"));
               },
               &focusTextField});
  list.append({QStringLiteral("TextField"),
               QStringLiteral("secure-entry-canvas"),
               [] {
                 return textField(QStringLiteral("Enter your password"), QStringLiteral("hunter2"),
                                  TextFieldKind::secure, TextFieldPresentation::entryCanvas,
                                  QStringLiteral("lock.fill"));
               },
               {}});
  list.append({QStringLiteral("MultilineEditor"),
               QStringLiteral("placeholder"),
               [] { return multilineEditor(QString(), MultilineEditorTone::standard); },
               {}});
  list.append({QStringLiteral("MultilineEditor"), QStringLiteral("focused"),
               [] {
                 return multilineEditor(QStringLiteral("The waveform stops drawing after the second cut."),
                                        MultilineEditorTone::standard);
               },
               &focusMultiline});
  list.append({QStringLiteral("MultilineEditor"),
               QStringLiteral("recessed"),
               [] { return multilineEditor(QStringLiteral("Short note"), MultilineEditorTone::recessed); },
               {}});
  list.append({QStringLiteral("InlineRenameField"),
               QStringLiteral("showing"),
               [] { return renameField(QStringLiteral("Interview take 3"), false); },
               {}});
  list.append({QStringLiteral("InlineRenameField"),
               QStringLiteral("placeholder"),
               [] { return renameField(QString(), false); },
               {}});
  list.append({QStringLiteral("InlineRenameField"),
               QStringLiteral("editing"),
               [] { return renameField(QStringLiteral("Interview take 3"), true); },
               {}});
  list.append({QStringLiteral("NumericField"),
               QStringLiteral("idle"),
               [] { return opacityField(NumericFieldDensity::regular); },
               {}});
  list.append({QStringLiteral("NumericField"), QStringLiteral("focused"),
               [] { return opacityField(NumericFieldDensity::regular); }, &focusNumeric});
  // Idle, focused and error share one builder call and differ only in the action, so a change to
  // opacityField shows in all three.
  list.append({QStringLiteral("NumericField"), QStringLiteral("error"),
               [] { return opacityField(NumericFieldDensity::regular); }, &failNumeric});
  list.append({QStringLiteral("NumericField"),
               QStringLiteral("compact-idle"),
               [] { return opacityField(NumericFieldDensity::compact); },
               {}});
}

// Passes the function's address during static initialization, while the widgets are left to the
// entries' factories.
const bool textInputsRegistered = addSection(QStringLiteral("39-text-inputs"), &addTextInputs);

}  // namespace
}  // namespace vorn::DesignGallery
