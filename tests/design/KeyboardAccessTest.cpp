// The keyboard's way through the design system's controls: Tab reaches the painted buttons and the seek bar (a
// click does not), the focus ring shows where the keyboard is, Space and Return press, a modal surface keeps Tab
// and Return to itself, and every slider moves with the same keys.

#include "ShownWindowFixture.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/inputs/InlineRenameField.h"
#include "design/inputs/TextField.h"
#include "design/markdown/MarkdownTextEditor.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/playback/SeekBar.h"
#include "design/property/SliderKeys.h"
#include "design/surfaces/Modals.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vorn::VornFoundation {
namespace {

// The window keys go to, as the platform delivers them (shortcuts first).
void pressIn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(window.windowHandle(), key, modifiers);
}

class KeyboardAccess : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    indicator = std::make_unique<KeyboardFocusIndicator>();
    // A control before the ones under test, where the focus starts.
    start = place(new QLineEdit);
    start->setObjectName(QStringLiteral("start"));
    // The window's Space shortcut, as the editor's Play / Pause.
    auto* play = new QAction(&m_window);
    play->setShortcut(QKeySequence(Qt::Key_Space));
    QObject::connect(play, &QAction::triggered, &m_window, [this] { ++plays; });
    m_window.addAction(play);
  }
  void TearDown() override {
    indicator.reset();
    ShownWindowFixture::TearDown();
  }
  void focusStart() {
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    start->setFocus(Qt::OtherFocusReason);
  }

  std::unique_ptr<KeyboardFocusIndicator> indicator;
  QLineEdit* start = nullptr;
  int plays = 0;
};

// Each button kind: a click leaves the focus where it was; Tab reaches it and rings it; Space and Return press it
// and the window's Space shortcut does not fire meanwhile; the ring goes with the focus and is no accessible child.
TEST_F(KeyboardAccess, PaintedButtonsAreReachedByTabRingedAndPressedBySpaceAndReturn) {
  int presses = 0;
  const auto action = [&presses] { ++presses; };
  const struct {
    const char* name;
    std::function<QAbstractButton*()> make;
  } cases[] = {
      {"action",
       [&] {
         ActionButtonOptions options;
         options.title = QStringLiteral("Create");
         options.action = action;
         return new ActionButton(options);
       }},
      {"glyph",
       [&] {
         GlyphButtonOptions options;
         options.systemImage = QStringLiteral("plus");
         options.accessibilityLabel = QStringLiteral("Add");
         options.action = action;
         return new GlyphButton(options);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presses = 0;
    plays = 0;
    QAbstractButton* button = place(c.make());
    focusStart();
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(button, button->rect().center()));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(start->hasFocus()) << "a click takes no focus";
    EXPECT_EQ(indicator->ringedControl(), nullptr);

    pressIn(m_window, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    ASSERT_EQ(indicator->ringedControl(), button);
    QWidget* ring = indicator->ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->parentWidget(), button->parentWidget());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(button->geometry())) << "around the control, outside its face";
    QAccessibleInterface* around = QAccessible::queryAccessibleInterface(button->parentWidget());
    for (int i = 0; i < around->childCount(); ++i) {
      EXPECT_NE(around->child(i)->object(), ring) << "the ring is no control";
    }

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
      const int before = presses;
      pressIn(m_window, key);
      EXPECT_EQ(presses, before + 1) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(plays, 0) << "the focused button takes Space before the window's shortcut";

    pressIn(m_window, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(start->hasFocus());
    EXPECT_EQ(indicator->ringedControl(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_window.findChild<QFocusFrame*>(), nullptr) << "no ring stays once the focus left";
    delete button;
  }
  // Without a focused button, Space is the window's.
  pressIn(m_window, Qt::Key_Space);
  EXPECT_EQ(plays, 0) << "the line edit types the space";
}

// A focus the application moves itself shows the ring after a key, not after a click.
TEST_F(KeyboardAccess, TheRingShowsForFocusMovedAfterAKeyButNotAfterAClick) {
  ActionButtonOptions options;
  options.title = QStringLiteral("Retry");
  auto* button = place(new ActionButton(options));
  focusStart();
  pressIn(m_window, Qt::Key_A);
  button->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(indicator->ringedControl(), button);
  start->setFocus(Qt::OtherFocusReason);
  QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(start, start->rect().center()));
  button->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(indicator->ringedControl(), nullptr);
}

// The seek bar: a Tab stop (never a click's), moved by the slider keys as one finished scrub each, before the
// window's shortcuts for them; its position is a number in seconds for a screen reader.
TEST_F(KeyboardAccess, TheSeekBarIsATabStopMovedByTheSliderKeys) {
  double progress = 0.5;
  int ended = 0;
  QList<double> scrubbed;
  Playback::SeekBarOptions options{Binding<double>([&] { return progress; }, [&](const double& f) { progress = f; }),
                                   0,
                                   100,
                                   0.02,
                                   QStringLiteral("Seek"),
                                   std::nullopt,
                                   [&](double f) { scrubbed << f; },
                                   [&] { ++ended; }};
  auto* bar = place(new Playback::SeekBar(options));
  bar->setFixedWidth(300);
  auto* arrowShortcut = new QAction(&m_window);
  int arrowShortcuts = 0;
  arrowShortcut->setShortcuts({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_End)});
  QObject::connect(arrowShortcut, &QAction::triggered, &m_window, [&] { ++arrowShortcuts; });
  m_window.addAction(arrowShortcut);
  focusStart();
  QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(bar, QPoint(150, 14)));
  EXPECT_FALSE(bar->hasFocus());
  pressIn(m_window, Qt::Key_Tab);
  ASSERT_TRUE(bar->hasFocus());
  EXPECT_EQ(indicator->ringedControl(), bar);

  EXPECT_EQ(bar->accessibilityMaximum(), 100);
  progress = 0.5;
  scrubbed.clear();
  ended = 0;
  const struct {
    Qt::Key key;
    double fraction;
  } steps[] = {{Qt::Key_Right, 0.52}, {Qt::Key_Left, 0.50}, {Qt::Key_PageUp, 0.60}, {Qt::Key_PageDown, 0.50},
               {Qt::Key_End, 1.0},    {Qt::Key_Up, 1.0},    {Qt::Key_Home, 0.0},    {Qt::Key_Down, 0.0}};
  for (const auto& step : steps) {
    pressIn(m_window, step.key);
    EXPECT_NEAR(progress, step.fraction, 1e-9) << QKeySequence(step.key).toString().toStdString();
    EXPECT_NEAR(bar->accessibilityNumericValue(), step.fraction * 100, 1e-6);
  }
  EXPECT_EQ(ended, 8) << "every key is a scrub of its own";
  EXPECT_EQ(arrowShortcuts, 0) << "the bar takes its keys before the window's shortcuts";
  bar->setAccessibilityNumericValue(25);
  EXPECT_NEAR(progress, 0.25, 1e-9);
}

// A modal surface takes the focus to its first field when it shows, keeps Tab and Shift+Tab among its own
// controls, presses its default button on a Return no control takes, and gives the focus back when it goes.
TEST_F(KeyboardAccess, AModalSurfaceHoldsTheKeyboardWhileItIsOpen) {
  QString name;
  int creates = 0;
  int cancels = 0;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  TextFieldOptions fieldOptions;
  fieldOptions.placeholder = QStringLiteral("Project Name");
  fieldOptions.text = Binding<QString>([&] { return name; }, [&](const QString& text) { name = text; });
  auto* field = new TextField(fieldOptions, content);
  column->addWidget(field);
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  ActionButtonOptions cancelOptions;
  cancelOptions.title = QStringLiteral("Cancel");
  cancelOptions.action = [&] { ++cancels; };
  auto* cancel = new ActionButton(cancelOptions, footer);
  ActionButtonOptions createOptions;
  createOptions.title = QStringLiteral("Create");
  createOptions.action = [&] { ++creates; };
  auto* create = new ActionButton(createOptions, footer);
  row->addWidget(cancel);
  row->addWidget(create);
  focusStart();
  auto* sheet = new Surface::ModalShell({QStringLiteral("New Project"), std::nullopt, std::nullopt, false, {}, 440},
                                        content, footer, &m_window);
  sheet->setDefaultButton(create);
  sheet->show();
  QLineEdit* text = field->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->hasFocus()) << "the first field takes the focus";

  QList<QWidget*> order;
  for (int i = 0; i < 6; ++i) {
    pressIn(m_window, Qt::Key_Tab);
    order << QApplication::focusWidget();
  }
  EXPECT_EQ(order, (QList<QWidget*>{cancel, create, text, cancel, create, text})) << "never the field behind";
  pressIn(m_window, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), create);
  pressIn(m_window, Qt::Key_Tab);
  ASSERT_TRUE(text->hasFocus());

  QTest::keyClicks(text, QStringLiteral("Trip"));
  pressIn(m_window, Qt::Key_Return);
  EXPECT_EQ(name, QStringLiteral("Trip"));
  EXPECT_EQ(creates, 1) << "Return in the field presses the default button";
  pressIn(m_window, Qt::Key_Tab);
  ASSERT_TRUE(cancel->hasFocus());
  pressIn(m_window, Qt::Key_Return);
  EXPECT_EQ(cancels, 1) << "a focused button takes Return itself";
  EXPECT_EQ(creates, 1);

  sheet->hide();
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "the focus leaves the sheet at once, for nothing behind";
  QCoreApplication::processEvents();
  EXPECT_TRUE(start->hasFocus()) << "the focus goes back where it was";
  delete sheet;

  // A sheet that goes with the widget it would give the focus back to gives it to nothing.
  auto* behind = new QLineEdit(&m_window);
  behind->show();
  behind->setFocus(Qt::OtherFocusReason);
  auto* other = new Surface::ModalShell({QStringLiteral("Other"), std::nullopt, std::nullopt, false, {}, 440},
                                        new QLineEdit, nullptr, &m_window);
  other->show();
  ASSERT_FALSE(behind->hasFocus());
  delete behind;
  delete other;
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// A sheet opened from a control of another sheet that goes while it is up (the export screen, which the export's
// progress card replaces) gives the focus back, when it goes, to where the other sheet would have given it.
TEST_F(KeyboardAccess, ASheetThatReplacedAnotherGivesTheFocusBackWhereTheOtherWould) {
  focusStart();
  const auto sheet = [this](const QString& title) {
    ActionButtonOptions options;
    options.title = title;
    auto* button = new ActionButton(options);
    auto* shell =
        new Surface::ModalShell({title, std::nullopt, std::nullopt, false, {}, 440}, button, nullptr, &m_window);
    shell->show();
    EXPECT_TRUE(button->hasFocus()) << title.toStdString() << " took no focus";
    return shell;
  };
  auto* screen = sheet(QStringLiteral("Export"));
  auto* card = sheet(QStringLiteral("Export complete"));
  // The screen goes first; its control that opened the card goes with it.
  screen->hide();
  delete screen;
  QCoreApplication::processEvents();
  card->hide();
  QCoreApplication::processEvents();
  EXPECT_TRUE(start->hasFocus()) << "the focus is on "
                                 << (QApplication::focusWidget()
                                         ? QApplication::focusWidget()->metaObject()->className()
                                         : "nothing");
  delete card;
}

// A question opens with the focus on the answer its filled button offers, so that Return right away gives that answer
// (as a focused button takes Return itself, a question that opened on its first button would give that one's):
// every frame of the application's questions, with the filled answer last in its row as the quit's Don't Quit is, or
// a recovery card's default set by its layer. With no filled answer (a destructive one is never filled) Return gives
// the first, the way back; with two, the question names none and opens on its first.
TEST_F(KeyboardAccess, AQuestionOpensOnItsFilledAnswerAndReturnGivesIt) {
  const auto button = [](const QString& title, ActionButtonRole role, std::function<void()> action) {
    ActionButtonOptions options;
    options.title = title;
    options.role = role;
    options.action = std::move(action);
    return new ActionButton(options);
  };
  const auto row = [](QList<QWidget*> buttons) {
    auto* footer = new QWidget;
    auto* layout = new QHBoxLayout(footer);
    for (QWidget* each : buttons) layout->addWidget(each);
    return footer;
  };
  QString answered;
  const auto answer = [&answered](const char* with) { return [&answered, with] { answered = QString::fromLatin1(with); }; };
  const struct {
    const char* name;
    std::function<QWidget*()> open;
    const char* answer;
  } questions[] = {
      {"a quit's question: Quit Anyway, then the filled Don't Quit",
       [&]() -> QWidget* {
         return new Surface::ModalShell(
             {QStringLiteral("Quit and stop exporting?"), std::nullopt, std::nullopt, true, {}, 400}, nullptr,
             row({button(QStringLiteral("Quit Anyway"), ActionButtonRole::ghost, answer("quit")),
                  button(QStringLiteral("Don't Quit"), ActionButtonRole::primary, answer("stay"))}),
             &m_window);
       },
       "stay"},
      {"a confirmation whose answer is filled",
       [&]() -> QWidget* {
         return new Surface::ConfirmationModal({QStringLiteral("Change plan?"), QStringLiteral("From now on."),
                                                QStringLiteral("Change"), QStringLiteral("Cancel"),
                                                ActionButtonRole::primary, std::nullopt, answer("change"),
                                                answer("cancel")},
                                               &m_window);
       },
       "change"},
      {"a confirmation whose answer is destructive",
       [&]() -> QWidget* {
         return new Surface::ConfirmationModal({QStringLiteral("Sign out?"), QStringLiteral("Now."),
                                                QStringLiteral("Sign Out"), QStringLiteral("Cancel"),
                                                ActionButtonRole::destructive, std::nullopt, answer("sign out"),
                                                answer("cancel")},
                                               &m_window);
       },
       "cancel"},
      {"a compact confirmation, standard",
       [&]() -> QWidget* {
         return new VornConfirmationModal({QStringLiteral("Remove the clip?"), std::nullopt, QStringLiteral("Remove"),
                                           QStringLiteral("Keep"), VornConfirmationModal::Style::standard,
                                           answer("remove"), answer("keep")},
                                          &m_window);
       },
       "remove"},
      {"a compact confirmation, destructive",
       [&]() -> QWidget* {
         return new VornConfirmationModal({QStringLiteral("Discard?"), std::nullopt, QStringLiteral("Discard"),
                                           QStringLiteral("Keep"), VornConfirmationModal::Style::destructive,
                                           answer("discard"), answer("keep")},
                                          &m_window);
       },
       "keep"},
      {"a question with two filled answers",
       [&]() -> QWidget* {
         return new Surface::ModalShell(
             {QStringLiteral("Which?"), std::nullopt, std::nullopt, true, {}, 400}, nullptr,
             row({button(QStringLiteral("This"), ActionButtonRole::primary, answer("this")),
                  button(QStringLiteral("That"), ActionButtonRole::primary, answer("that"))}),
             &m_window);
       },
       "this"},
      {"a card whose layer sets its default, last in its row",
       [&]() -> QWidget* {
         auto* card = row({button(QStringLiteral("Back to Projects"), ActionButtonRole::secondary, answer("back")),
                           button(QStringLiteral("Retry"), ActionButtonRole::primary, answer("retry"))});
         auto* layer = new BlockingInteractionLayer({}, card, &m_window);
         layer->setDefaultButton(card->findChildren<ActionButton*>().constLast());
         return layer;
       },
       "retry"},
  };
  for (const auto& question : questions) {
    SCOPED_TRACE(question.name);
    focusStart();
    answered.clear();
    QWidget* shown = question.open();
    shown->show();
    pressIn(m_window, Qt::Key_Return);
    EXPECT_EQ(answered, QString::fromLatin1(question.answer));
    delete shown;
    QCoreApplication::processEvents();
  }
}

// One table for every slider's keys.
// A field that asks for the keyboard as it is laid out again or begins editing (a focus group's field refreshed, a
// rename begun, a Markdown editor asked for the focus) takes it only where it is in sight: in a part of the window
// hidden from assistive technology (a section out of sight, still on screen) the keyboard stays where it was, and
// the field that still wants it takes it as it shows in sight.
TEST_F(KeyboardAccess, AFieldOutOfSightLeavesTheKeyboardWhereItIs) {
  auto group = std::make_shared<FocusGroup<int>>();
  bool renaming = false;
  QString text = QStringLiteral("Harbour");
  const struct {
    const char* field;
    std::function<QWidget*(QWidget*)> make;
    std::function<void(QWidget*)> askForTheKeyboard;
    bool takesItAsItShows;
  } fields[] = {
      {"a focus group's text field",
       [&](QWidget* parent) {
         TextFieldOptions options;
         options.placeholder = QStringLiteral("Email");
         options.text = Binding<QString>([&] { return text; }, [&](const QString& t) { text = t; });
         options.focus = TextFieldFocus::of(group, 1);
         return new TextField(std::move(options), parent);
       },
       [&](QWidget* field) {
         group->focused = 1;
         static_cast<TextField*>(field)->refresh();
       },
       true},
      {"a rename",
       [&](QWidget* parent) {
         InlineRenameFieldOptions options;
         options.text = Binding<QString>::constant(text);
         options.editing = Binding<bool>([&] { return renaming; }, [&](const bool& on) { renaming = on; });
         return new InlineRenameField(std::move(options), parent);
       },
       [&](QWidget* field) {
         renaming = true;
         static_cast<InlineRenameField*>(field)->refresh();
       },
       false},
      {"a Markdown editor",
       [&](QWidget* parent) {
         MarkdownTextEditorOptions options;
         options.text = Binding<QString>([&] { return text; }, [&](const QString& t) { text = t; });
         return new MarkdownTextEditor(std::move(options), parent);
       },
       [&](QWidget* field) {
         auto* editor = static_cast<MarkdownTextEditor*>(field);
         MarkdownTextEditorOptions options = editor->options();
         options.isFocused = true;
         editor->setOptions(std::move(options));
       },
       false},
  };
  for (const auto& row : fields) {
    SCOPED_TRACE(row.field);
    group->focused.reset();
    renaming = false;
    auto* section = place(new QWidget);
    section->resize(300, 80);
    QWidget* field = row.make(section);
    field->setGeometry(0, 0, 280, 60);
    field->show();
    focusStart();
    setAccessibilityHidden(section, true);
    row.askForTheKeyboard(field);
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), start) << "the field out of sight took the keyboard";
    // Shown again, still out of sight.
    section->hide();
    section->show();
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), start) << "the field out of sight took the keyboard as it showed";
    setAccessibilityHidden(section, false);
    section->hide();
    section->show();
    QTest::qWait(0);
    EXPECT_EQ(field->isAncestorOf(QApplication::focusWidget()), row.takesItAsItShows);
    // In sight, the field's ask is answered.
    focusStart();
    group->focused.reset();
    renaming = false;
    if (auto* editor = dynamic_cast<MarkdownTextEditor*>(field)) {
      MarkdownTextEditorOptions options = editor->options();
      options.isFocused = false;
      editor->setOptions(std::move(options));
    } else if (auto* rename = dynamic_cast<InlineRenameField*>(field)) {
      rename->refresh();
    }
    row.askForTheKeyboard(field);
    QTest::qWait(0);
    EXPECT_TRUE(field->isAncestorOf(QApplication::focusWidget())) << "the field in sight did not take the keyboard";
    delete section;
  }
}

TEST(SliderKeysTest, TheKeysMoveByAStepAPageOrToTheEnds) {
  const SliderKeys::Range stepped{0, 10, 0.5};
  const SliderKeys::Range continuous{-1, 1, 0};
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    SliderKeys::Range range;
    double value;
    std::optional<double> target;
  } cases[] = {
      {Qt::Key_Right, {}, stepped, 4, 4.5},
      {Qt::Key_Up, {}, stepped, 4, 4.5},
      {Qt::Key_Left, {}, stepped, 4, 3.5},
      {Qt::Key_Down, {}, stepped, 4, 3.5},
      {Qt::Key_PageUp, {}, stepped, 4, 5},  // a tenth of the span, a whole number of steps
      {Qt::Key_PageDown, {}, stepped, 4, 3},
      {Qt::Key_Home, {}, stepped, 4, 0},
      {Qt::Key_End, {}, stepped, 4, 10},
      {Qt::Key_Right, {}, continuous, 0, 0.02},  // no step: a hundredth of the span
      {Qt::Key_PageUp, {}, continuous, 0, 0.2},
      {Qt::Key_Right, Qt::KeypadModifier, stepped, 4, 4.5},
      {Qt::Key_Right, Qt::ShiftModifier, stepped, 4, std::nullopt},
      {Qt::Key_Right, Qt::ControlModifier, stepped, 4, std::nullopt},
      {Qt::Key_Space, {}, stepped, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    const std::optional<double> target = SliderKeys::target(event, c.value, c.range);
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    ASSERT_EQ(target.has_value(), c.target.has_value());
    if (target) {
      EXPECT_NEAR(*target, *c.target, 1e-12);
    }
  }
  // The moves go through the slider's own snapping; the ends do not.
  const QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  const QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  const auto floorSnap = [](double v) { return std::floor(v); };
  EXPECT_EQ(SliderKeys::target(right, 4.2, stepped, floorSnap), 4);
  EXPECT_EQ(SliderKeys::target(end, 4.2, {0, 10.3, 0.5}, floorSnap), 10.3);
  // Only the slider's keys win over the window's shortcuts, and only while it is enabled.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Home, Qt::NoModifier);
  override.ignore();
  EXPECT_FALSE(SliderKeys::claimShortcut(&override, 4, stepped, false));
  EXPECT_TRUE(SliderKeys::claimShortcut(&override, 4, stepped, true));
  EXPECT_TRUE(override.isAccepted());
  QKeyEvent typed(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
  typed.ignore();
  EXPECT_FALSE(SliderKeys::claimShortcut(&typed, 4, stepped, true));
}

}  // namespace
}  // namespace vorn::VornFoundation
