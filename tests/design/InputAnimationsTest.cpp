/*
 * Steps a manual clock and reads back the opacity, border, glow and height the input controls draw
 * at that moment. Dimming and the text box's height run over the effects-scaled duration, so those
 * tests report nominal memory pressure before they ask for it; focus borders take a fixed time and
 * are tested without that step. The eases are sampled at the start, on the way and past the end,
 * so a jump, a stall or a wrong final value fails.
 */
#include "ManualAnimationClock.h"
#include "ShownWindowFixture.h"

#include "design/inputs/FieldChrome.h"
#include "design/inputs/MultilineEditor.h"
#include "design/inputs/NumericField.h"
#include "design/inputs/TextField.h"
#include "design/surfaces/TextBox.h"

#include <QAbstractButton>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace vorn::VornFoundation {
namespace {

class InputAnimationsTest : public ShownWindowFixture {
 protected:
  // The hardware profile is shared by the whole process. Call this before
  // effectsScaledMilliseconds(), whose result depends on it.
  void useFullEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  NumericField* numericField() {
    NumericFieldOptions options;
    options.label = QStringLiteral("Opacity");
    options.value = Binding<double>::stored(50);
    options.upperBound = 100;
    return place(new NumericField(std::move(options)));
  }
  MultilineEditor* multilineEditor() {
    MultilineEditorOptions options;
    options.placeholder = QStringLiteral("Notes");
    options.text = Binding<QString>::stored(QString());
    return place(new MultilineEditor(std::move(options)));
  }
  TextField* textField() {
    TextFieldOptions options;
    options.placeholder = QStringLiteral("Email");
    options.text = Binding<QString>::stored(QString());
    options.systemImage = QStringLiteral("envelope");
    return place(new TextField(std::move(options)));
  }

  // Tests move this clock by hand, so the halfway values do not depend on how fast the machine is.
  ManualAnimationClock m_clock;
};

// opacity casts the widget down without a check, so each row must pair it with a make that returns
// that same type.
struct DimmingCase {
  const char* control;
  std::function<QWidget*()> make;
  std::function<double(QWidget*)> opacity;
};

TEST_F(InputAnimationsTest, DisablingAFieldDimsItOverTheScaledTime) {
  const DimmingCase cases[] = {
      {"numeric", [this]() -> QWidget* { return numericField(); },
       [](QWidget* w) { return static_cast<NumericField*>(w)->drawnOpacity(); }},
      {"multiline", [this]() -> QWidget* { return multilineEditor(); },
       [](QWidget* w) { return static_cast<MultilineEditor*>(w)->drawnOpacity(); }},
      {"text", [this]() -> QWidget* { return textField(); },
       [](QWidget* w) { return static_cast<TextField*>(w)->drawnOpacity(); }},
  };
  for (const DimmingCase& c : cases) {
    // Effects off: the dimming is there at once.
    QWidget* instant = c.make();
    instant->setEnabled(false);
    EXPECT_DOUBLE_EQ(c.opacity(instant), FieldChrome::kDisabledOpacity) << c.control;

    useFullEffects();
    const int duration = effectsScaledMilliseconds();
    // At 2 or more, half the duration is at least 1, so the step to the middle really moves the
    // clock.
    ASSERT_GT(duration, 1);
    QWidget* eased = c.make();
    eased->setEnabled(false);
    // Disabling changes nothing by itself; the ease starts at full opacity and needs the clock to
    // move.
    EXPECT_DOUBLE_EQ(c.opacity(eased), 1.0) << c.control;
    m_clock.advanceBy(duration / 2);
    EXPECT_GT(c.opacity(eased), FieldChrome::kDisabledOpacity) << c.control;
    EXPECT_LT(c.opacity(eased), 1.0) << c.control;
    // Half a duration has already passed, so another whole one ends beyond the finish even if the
    // halving rounded down.
    m_clock.advanceBy(duration);
    EXPECT_DOUBLE_EQ(c.opacity(eased), FieldChrome::kDisabledOpacity) << c.control;
    eased->setEnabled(true);
    m_clock.advanceBy(duration + 1);
    EXPECT_DOUBLE_EQ(c.opacity(eased), 1.0) << c.control;
    // Effects go off again, because the next row begins with the control that has to dim at once.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  }
}

TEST_F(InputAnimationsTest, FocusBordersEaseOverAFixedTimeEvenWithEffectsOff) {
  MultilineEditor* editor = multilineEditor();
  TextField* field = textField();
  const QColor editorResting = editor->drawnBorderColor();
  const QColor fieldResting = field->drawnBorderColor();

  m_window.activateWindow();
  editor->editor()->setFocus();
  // Lets the window activation and focus change be handled before the border is read.
  QApplication::processEvents();
  EXPECT_EQ(editor->drawnBorderColor(), editorResting);
  EXPECT_EQ(editor->drawnGlow(), 0.0);
  // 100 falls within the fixed ease; the further 150 make 250, by which it has to be finished.
  m_clock.advanceBy(100);
  EXPECT_NE(editor->drawnBorderColor(), editorResting);
  EXPECT_GT(editor->drawnGlow(), 0.0);
  m_clock.advanceBy(150);
  // QColor's own comparison also looks at the colour model and 16-bit channels, so a blended
  // colour could differ there. rgba() compares the 8-bit values.
  EXPECT_EQ(editor->drawnBorderColor().rgba(), FieldChrome::borderColor(FieldState::focused).rgba());
  EXPECT_EQ(editor->drawnGlow(), 1.0);

  // This starts two eases at once: the field's border grows from 0.5 to 1.0 while the editor's
  // fades back. The same 250 finish both.
  field->lineEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(field->drawnBorderWidth(), 0.5);
  m_clock.advanceBy(100);
  EXPECT_GT(field->drawnBorderWidth(), 0.5);
  EXPECT_LT(field->drawnBorderWidth(), 1.0);
  m_clock.advanceBy(150);
  EXPECT_EQ(field->drawnBorderWidth(), 1.0);
  EXPECT_EQ(field->drawnBorderColor().rgba(), field->borderColor().rgba());
  EXPECT_NE(field->drawnBorderColor(), fieldResting);
  // The editor lost the focus to the field and eased back (to hovered, should an earlier test have left the pointer
  // over it).
  EXPECT_NE(editor->fieldState(), FieldState::focused);
  // The expected colour comes from the state the editor is really in, so resting and hovered both
  // pass.
  EXPECT_EQ(editor->drawnBorderColor().rgba(), FieldChrome::borderColor(editor->fieldState()).rgba());
}

TEST_F(InputAnimationsTest, TheTextBoxEasesItsHeightWhenToggled) {
  useFullEffects();
  const int duration = effectsScaledMilliseconds();
  TextBoxOptions options;
  QStringList lines;
  // Twelve lines against a limit of three give the box something to unfold.
  for (int i = 0; i < 12; ++i) lines.append(QStringLiteral("Line %1").arg(i));
  options.text = lines.join(u'\n');
  options.collapsedLineLimit = 3;
  m_window.resize(600, 900);
  TextBox* box = place(new TextBox(std::move(options)));
  box->setFixedWidth(360);
  // The height depends on the width, so the box is given its 360 and the matching height first.
  // Later measurements use the same 360, or they could not be compared.
  box->resize(360, box->heightForWidth(360));
  const int collapsed = box->heightForWidth(360);

  box->toggle();
  EXPECT_TRUE(box->isAnimating());
  EXPECT_EQ(box->heightForWidth(360), collapsed) << "the ease starts where the box was";
  m_clock.advanceBy(duration / 2);
  // heightForWidth() follows the ease, so a layout that asks for it grows step by step with the
  // box.
  const int midway = box->heightForWidth(360);
  EXPECT_GT(midway, collapsed);
  m_clock.advanceBy(duration);
  EXPECT_FALSE(box->isAnimating());
  // The final height has to exceed the halfway one, which shows that the ease was still under way
  // there.
  EXPECT_GT(box->heightForWidth(360), midway);
  EXPECT_EQ(box->toggleButton()->text(), QStringLiteral("Show less"));
}

}  // namespace
}  // namespace vorn::VornFoundation
