/*
 * Checks a text field that writes to a caller's binding, can hide its content as a password and
 * draws a ring when focused. makeField() ties every field of a test to the same m_text, so fields
 * made together share one value. Focus is held either by the field itself or by a FocusGroup that
 * several fields share; clicking a field updates the group, and a change to the group takes effect
 * on refresh().
 */
#include "ShownWindowFixture.h"

#include "design/controls/GlyphButton.h"
#include "design/inputs/TextField.h"

#include <QLineEdit>

namespace vorn::VornFoundation {
namespace {

// The caller's own type for naming the fields of a form; the focus group stores one of these
// values.
enum class SignInField { email, password };

class TextFieldTest : public ShownWindowFixture {
 protected:
  // Without a focus argument the field keeps track of its focus itself.
  TextField* makeField(QString placeholder, TextFieldKind kind, std::optional<TextFieldFocus> focus = std::nullopt,
                       TextFieldPresentation presentation = TextFieldPresentation::standard) {
    TextFieldOptions options;
    options.placeholder = std::move(placeholder);
    options.text = m_text.binding();
    options.kind = kind;
    options.presentation = presentation;
    options.focus = std::move(focus);
    return place(new TextField(std::move(options)));
  }
  // Starts with text in it, so the tests can tell a hidden or unspoken value from an empty one.
  CountingBinding<QString> m_text{QStringLiteral("hunter2")};
};

// Row i is the state after i clicks, with row 0 checked before any click. The symbol and label
// name what the next click would do, so a hidden password shows "Show password". The text itself
// must survive each change of echo mode.
TEST_F(TextFieldTest, TheRevealButtonTogglesTheEchoAndItsLook) {
  TextField* field = makeField(QStringLiteral("Enter your password"), TextFieldKind::secure);
  ASSERT_NE(field->revealButton(), nullptr);
  EXPECT_EQ(field->revealButton()->objectName(),
            QStringLiteral("vorn-foundation-text-field-reveal-enter-your-password"));
  const struct {
    QLineEdit::EchoMode echo;
    const char* symbol;
    const char* label;
  } steps[] = {
      {QLineEdit::Password, "eye", "Show password"},
      {QLineEdit::Normal, "eye.slash", "Hide password"},
      {QLineEdit::Password, "eye", "Show password"},
  };
  for (int i = 0; i < 3; ++i) {
    if (i > 0) click(field->revealButton(), field->revealButton()->rect().center());
    EXPECT_EQ(field->lineEdit()->echoMode(), steps[i].echo) << i;
    EXPECT_EQ(field->revealButton()->options().systemImage, QLatin1String(steps[i].symbol)) << i;
    EXPECT_EQ(field->revealButton()->options().accessibilityLabel, QLatin1String(steps[i].label)) << i;
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("hunter2")) << i;
    // A password is never spoken, shown or not.
    EXPECT_EQ(field->accessibilityValue(), QString()) << i;
  }
}

// The placeholder is lowercased and its spaces become hyphens. "***" leaves nothing to use, so the
// name ends in "control".
TEST_F(TextFieldTest, IdentifiersComeFromThePlaceholder) {
  const struct {
    const char* placeholder;
    TextFieldKind kind;
    const char* identifier;
  } cases[] = {
      {"Email", TextFieldKind::text, "vorn-foundation-text-field-email"},
      {"Enter your password", TextFieldKind::secure, "vorn-foundation-text-field-enter-your-password"},
      {"***", TextFieldKind::text, "vorn-foundation-text-field-control"},
  };
  for (const auto& c : cases) {
    TextField* field = makeField(QString::fromLatin1(c.placeholder), c.kind);
    EXPECT_EQ(field->objectName(), QLatin1String(c.identifier)) << c.placeholder;
    // Plain text fields have no reveal button at all, so callers must expect a null pointer for
    // them.
    EXPECT_EQ(field->revealButton() != nullptr, c.kind == TextFieldKind::secure) << c.placeholder;
  }
  // The counterpart to the secure field: plain text is spoken as it stands.
  TextField* plain = makeField(QStringLiteral("Email"), TextFieldKind::text);
  EXPECT_EQ(plain->accessibilityValue(), QStringLiteral("hunter2"));
}

TEST_F(TextFieldTest, TypingWritesTheTextAtEveryKeystroke) {
  TextField* field = makeField(QStringLiteral("Email"), TextFieldKind::text);
  click(field, field->chromeRect().center().toPoint());
  // Clearing from code must not count as a write: the total of 2 below is made up of the two typed
  // letters.
  field->lineEdit()->clear();
  QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
  EXPECT_EQ(*m_text.value, QStringLiteral("ab"));
  EXPECT_EQ(*m_text.writes, 2);
}

// Focus has to travel both ways: a click on a field sets the group's value, and a new value in the
// group moves the keyboard focus.
TEST_F(TextFieldTest, TheRingFollowsTheCallersFocusGroup) {
  auto group = std::make_shared<FocusGroup<SignInField>>();
  TextField* email =
      makeField(QStringLiteral("Email"), TextFieldKind::text, TextFieldFocus::of(group, SignInField::email));
  TextField* password =
      makeField(QStringLiteral("Password"), TextFieldKind::secure, TextFieldFocus::of(group, SignInField::password));
  click(password, password->chromeRect().center().toPoint());
  EXPECT_EQ(group->focused, SignInField::password);
  EXPECT_TRUE(password->isFocused());
  EXPECT_FALSE(email->isFocused());
  // Both widths can be held exactly as floating-point numbers, so plain equality is enough here.
  EXPECT_EQ(email->borderWidth(), 0.5);
  EXPECT_EQ(password->borderWidth(), 1.0);

  // Setting the value does not notify the fields, so each one is refreshed. The email field takes
  // the focus first, which makes the password field lose it.
  group->focused = SignInField::email;
  email->refresh();
  password->refresh();
  EXPECT_TRUE(email->lineEdit()->hasFocus());
  // The password field's loss of focus must not clear or overwrite the value that the caller has
  // just set.
  EXPECT_EQ(group->focused, SignInField::email);
  EXPECT_FALSE(password->isFocused());
}

TEST_F(TextFieldTest, WithoutACallerFocusTheFieldKeepsItsOwn) {
  TextField* field = makeField(QStringLiteral("Email"), TextFieldKind::text);
  auto* other = place(new QLineEdit);
  // Puts the focus elsewhere first, so the field is known to start unfocused and the click is what
  // gives it the ring.
  other->setFocus(Qt::OtherFocusReason);
  EXPECT_FALSE(field->isFocused());
  click(field, field->chromeRect().center().toPoint());
  EXPECT_TRUE(field->isFocused());
  other->setFocus(Qt::OtherFocusReason);
  EXPECT_FALSE(field->isFocused());
}

// The field takes up 44 points in both presentations. The standard chrome is 36 high and leaves 8
// of them free, while the entry canvas fills the whole height.
TEST_F(TextFieldTest, ChromeHeightByPresentationInsideAFortyFourPointRow) {
  const struct {
    TextFieldPresentation presentation;
    double chrome;
  } cases[] = {{TextFieldPresentation::standard, 36}, {TextFieldPresentation::entryCanvas, 44}};
  for (const auto& c : cases) {
    TextField* field = makeField(QStringLiteral("Email"), TextFieldKind::text, std::nullopt, c.presentation);
    EXPECT_EQ(field->height(), 44);
    EXPECT_EQ(field->chromeRect().height(), c.chrome);
  }
}

TEST_F(TextFieldTest, DisablingDisablesTheRevealButton) {
  TextField* field = makeField(QStringLiteral("Password"), TextFieldKind::secure);
  field->setEnabled(false);
  // Looks at the button's own options, not at isEnabled(): Qt disables child widgets along with
  // their parent, so that call would be false even if the field passed nothing on.
  EXPECT_FALSE(field->revealButton()->options().isEnabled);
}

}  // namespace
}  // namespace vorn::VornFoundation
