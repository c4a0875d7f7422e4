/*
 * Builds one input field of each kind and checks that the name a screen reader gets from the
 * editor inside it equals the label, placeholder or current text the field was given. Each table
 * row pairs a factory with the expected name; editorName then finds the inner editor and asks Qt's
 * accessibility layer for its name. The test does not show the fields, so the name has to be in
 * place once the constructor is done.
 */
#include "design/inputs/InlineRenameField.h"
#include "design/inputs/MultilineEditor.h"
#include "design/inputs/NumericField.h"
#include "design/inputs/SearchField.h"
#include "design/inputs/TextField.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::VornFoundation {
namespace {

// The name a screen reader says on the element that takes the typing (the line or text edit inside the field).
QString editorName(QWidget* field) {
  // findChild searches all descendants, so the editor may sit at any depth inside the field.
  QWidget* editor = field->findChild<QLineEdit*>();
  if (!editor) editor = field->findChild<QPlainTextEdit*>();
  // The two fallback strings let a missing editor and a missing accessible element fail the
  // comparison as different texts, with no null pointer followed.
  if (!editor) return QStringLiteral("<no editor>");
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(editor);
  return element ? element->text(QAccessible::Name) : QStringLiteral("<no element>");
}

TEST(FieldAccessibility, TheEditorInsideEachFieldCarriesTheFieldsName) {
  const struct {
    const char* name;
    std::function<QWidget*()> make;
    QString spoken;
  } cases[] = {
      {"search",
       [] {
         return new SearchField({QStringLiteral("Search Canvas Media"), Binding<QString>::stored({}), {}});
       },
       QStringLiteral("Search Canvas Media")},
      {"text",
       [] {
         TextFieldOptions options;
         options.placeholder = QStringLiteral("Project Name");
         options.text = Binding<QString>::stored({});
         return new TextField(options);
       },
       QStringLiteral("Project Name")},
      {"numeric",
       [] {
         NumericFieldOptions options;
         options.label = QStringLiteral("Opacity");
         options.value = Binding<double>::stored(0.5);
         options.formatter = [](double value) { return QString::number(value); };
         return new NumericField(options);
       },
       QStringLiteral("Opacity")},
      {"multiline",
       [] {
         MultilineEditorOptions options;
         options.placeholder = QStringLiteral("Describe the shot");
         options.text = Binding<QString>::stored({});
         return new MultilineEditor(options);
       },
       QStringLiteral("Describe the shot")},
      {"rename",
       [] {
         InlineRenameFieldOptions options;
         options.text = Binding<QString>::stored(QStringLiteral("Harbour"));
         options.placeholder = QStringLiteral("Clip name");
         // With a name present, "Harbour" is expected and not the placeholder "Clip name".
         options.editing = Binding<bool>::stored(true);
         return new InlineRenameField(options);
       },
       QStringLiteral("Harbour")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The factories return widgets without a parent, so this pointer owns each field and deletes
    // it before the next row.
    std::unique_ptr<QWidget> field(c.make());
    EXPECT_EQ(editorName(field.get()), c.spoken);
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
