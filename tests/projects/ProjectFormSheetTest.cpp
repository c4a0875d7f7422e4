/*
 * Shows the project form in a real window and operates it with mouse clicks, state setters and a
 * scripted save panel, then reads the widgets back. The fixture's show() connects a
 * ProjectFormState to a ProjectFormSheet and counts opened panels and dismissals. The state gets
 * no project list, so a create cannot succeed here and the tests cover cancelling and failing.
 * Submitting goes on in later turns of the event loop, so the tests process events before they
 * look at the outcome.
 */
#include "projects/ProjectFormSheet.h"

#include "design/controls/ActionButton.h"
#include "design/selection/SlidingOptionSelector.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A shown form in a window; the save panel is answered "cancel" and counted.
class ProjectFormSheetTest : public ::testing::Test {
 protected:
  // Without `savePanel` the panel answers nullopt, which the form takes as cancelled. The state
  // and the sheet each get a dismissal callback, and both add to the same counter, so a test sees
  // the total whichever of the two closes the form.
  ProjectFormSheet* show(ProjectFormState::Mode mode,
                         std::function<std::optional<QUrl>(const ProjectSavePanelRequest&)> savePanel = {}) {
    ProjectFormState::Services services;
    // `savePanel` is captured by value because the panel runs after show() has returned and its
    // parameter is gone.
    services.runSavePanel = [this, savePanel](const ProjectSavePanelRequest& request) {
      ++m_savePanels;
      return savePanel ? savePanel(request) : std::optional<QUrl>();
    };
    auto* state = new ProjectFormState(std::move(mode), nullptr, services, [this] { ++m_dismissals; }, {});
    auto* sheet = new ProjectFormSheet(
        state, [this] { ++m_dismissals; }, &m_window);
    m_window.resize(720, 760);
    m_window.show();
    // EXPECT and not ASSERT, because a failing ASSERT does a plain return, which a function with a
    // return value cannot contain.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    return sheet;
  }
  // Sends a real mouse click to the middle of the button, so a disabled button ignores it as it
  // would for a user.
  static void press(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

  QWidget m_window;
  int m_savePanels = 0;
  int m_dismissals = 0;
};

TEST_F(ProjectFormSheetTest, ACreateFormChecksTheNameAndOpensOnePanelForTwoPresses) {
  ProjectFormSheet* sheet = show(ProjectFormState::Create{});
  EXPECT_EQ(sheet->options().title, QStringLiteral("New Project"));
  EXPECT_EQ(sheet->submitButton()->options().title, QStringLiteral("Create"));
  EXPECT_EQ(sheet->submitButton()->objectName(), QStringLiteral("project-form-submit-button"));
  // The spoken name holds the visible word.
  EXPECT_EQ(sheet->submitButton()->accessibleName(), QStringLiteral("Create New Project"));
  EXPECT_EQ(sheet->chooseImageButton()->options().title, QStringLiteral("Choose Image..."));
  EXPECT_FALSE(sheet->removeImageButton()->isVisible());
  EXPECT_FALSE(sheet->errorLabel()->isVisible());

  press(sheet->submitButton());
  EXPECT_TRUE(sheet->errorLabel()->isVisible());
  EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Project name required."));

  sheet->state()->setName(QStringLiteral("Trip"));
  press(sheet->submitButton());
  // Nothing has processed events since the press, so this sees the form between taking the submit
  // and opening its panel.
  EXPECT_FALSE(sheet->submitButton()->isEnabled());
  EXPECT_FALSE(sheet->errorLabel()->isVisible());
  // The button is disabled by now and would swallow a second press, so the repeat goes straight to
  // the state.
  sheet->state()->submit();
  // The panel opens and is answered in here, not inside submit().
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(m_savePanels, 1);
  EXPECT_TRUE(sheet->submitButton()->isEnabled()) << "a cancelled panel enables the button again";

  press(sheet->cancelButton());
  EXPECT_EQ(m_dismissals, 1);
}

// A place chosen in the save panel, then the making failing (the form has no list to make it in): the window holds
// the keyboard while the project is made, and the name field has it back with the error shown.
TEST_F(ProjectFormSheetTest, AFailedCreateGivesTheKeyboardBackToTheNameFieldWithItsError) {
  QWidget* heldBy = nullptr;
  ProjectFormSheet* sheet = show(ProjectFormState::Create{}, [&](const ProjectSavePanelRequest& request) {
    EXPECT_TRUE(request.onChosen) << "the panel is not told what to do as it takes its choice";
    // The panel has to call onChosen as the place is picked, before it returns. The form moves the
    // keyboard focus at that moment, which the next line records.
    if (request.onChosen) request.onChosen();
    heldBy = m_window.focusWidget();
    return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/nowhere/Trip.vornproj")));
  });
  m_window.activateWindow();
  // A widget can hold the keyboard focus only in an active window, so the focus checks below
  // depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window, test::kHangMilliseconds));
  auto* name = sheet->findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  name->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(name->hasFocus());
  sheet->state()->setName(QStringLiteral("Trip"));
  sheet->state()->submit();
  // Both parts are needed: the count shows that the panel ran, and isSubmitting() turns false when
  // the attempt is over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_savePanels == 1 && !sheet->state()->isSubmitting(); },
                              test::kHangMilliseconds));
  EXPECT_EQ(heldBy, &m_window) << "the name field kept the keyboard as the place was chosen";
  EXPECT_TRUE(sheet->errorLabel()->isVisible());
  EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), name) << "the keyboard is not back in the name field";
  EXPECT_EQ(m_dismissals, 0);
}

TEST_F(ProjectFormSheetTest, AFamilyWithoutOrientationHidesTheOrientationChoice) {
  ProjectFormSheet* sheet = show(ProjectFormState::Create{});
  auto* orientation =
      sheet->findChild<VornFoundation::SlidingOptionSelector*>(QStringLiteral("project-form-orientation-selector"));
  ASSERT_TRUE(orientation);
  EXPECT_TRUE(orientation->isVisible());
  // The cinematic family comes in one orientation, so the choice disappears; 4:3 has two and
  // brings it back on the same widget.
  sheet->state()->setSelectedFamily(RatioFamily::cinematic);
  EXPECT_FALSE(orientation->isVisible());
  sheet->state()->setSelectedFamily(RatioFamily::fourThree);
  EXPECT_TRUE(orientation->isVisible());
}

TEST_F(ProjectFormSheetTest, AnEditFormShowsTheCoverAndRemovesIt) {
  ProjectStub stub;
  stub.name = QStringLiteral("Harbour");
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj"));
  stub.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj/thumbnail.jpg"));
  ProjectFormSheet* sheet = show(ProjectFormState::Edit{stub});
  EXPECT_EQ(sheet->options().title, QStringLiteral("Edit Project"));
  EXPECT_EQ(sheet->submitButton()->options().title, QStringLiteral("Save"));
  EXPECT_EQ(sheet->state()->name(), QStringLiteral("Harbour"));
  EXPECT_EQ(sheet->chooseImageButton()->options().title, QStringLiteral("Replace..."));
  // The cover comes from the stub's thumbnail URL alone, since no file is written at that path.
  ASSERT_TRUE(sheet->removeImageButton()->isVisible());
  press(sheet->removeImageButton());
  EXPECT_FALSE(sheet->removeImageButton()->isVisible());
  EXPECT_EQ(sheet->chooseImageButton()->options().title, QStringLiteral("Choose Image..."));
  // Removing the cover is only noted as an edit at this point; the form has not been submitted.
  EXPECT_EQ(sheet->state()->thumbnailEdit().kind, ProjectsLibrary::ThumbnailEdit::Kind::remove);
}

}  // namespace
}  // namespace vorn
