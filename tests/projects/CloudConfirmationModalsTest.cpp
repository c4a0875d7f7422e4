/*
 * Checks the wording and the click behaviour of the confirmation dialogs for cloud copies. The
 * wording is checked without a window: a static function turns the options into texts, which are
 * compared for each mix of subject, local copy and size. The behaviour is checked with clicks sent
 * to a window that holds the dialog, whose callbacks add to counters in the fixture. Those
 * counters are shared, so they are set back to zero before a new dialog is built, and the old
 * dialog is deleted first.
 */
#include "../design/OverlayTestSupport.h"
#include "design/controls/ActionButton.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ReplaceCloudCopyConfirmationModal.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButtonRole;
using Subject = DeleteFromCloudConfirmationOptions::Subject;

// Four text cases times five sizes give twenty combinations. The size may change only the start of
// the detail text; title, lead, button title, role and symbol must stay the same for a given case.
TEST(DeleteFromCloudConfirmationTexts, FourCasesBySubjectAndLocalCopy) {
  struct Case {
    const char* name;
    Subject subject;
    bool local;
    QString title, lead, caseSentence, confirm;
    ActionButtonRole role;
    std::optional<QString> symbol;
  };
  // Both reservation cases expect this same lead, so for a reservation the local copy shows only
  // in the detail sentence.
  const QString reservedLead = QStringLiteral(
      "This project never finished uploading, so there is no cloud copy to remove. The server is holding reserved "
      "space.");
  const QList<Case> cases = {
      {"cloud copy kept here", Subject::cloudCopy, true, QStringLiteral("Remove \u201C My \"cut\"\u201D from cloud?"),
       QStringLiteral("This removes the cloud copy and takes the project off your other computers' project lists."),
       QStringLiteral("The project stays on this computer, and you can move it back later."),
       QStringLiteral("Remove from Cloud"), ActionButtonRole::destructive, QStringLiteral("trash")},
      {"cloud copy only", Subject::cloudCopy, false, QStringLiteral("Delete \u201C My \"cut\"\u201D from cloud?"),
       QStringLiteral("This deletes the cloud copy and takes the project off your other computers' project lists."),
       QStringLiteral("This computer has no copy, so any copy left is on another computer."),
       QStringLiteral("Delete from Cloud"), ActionButtonRole::destructive, QStringLiteral("trash")},
      {"reservation kept here", Subject::strandedReservation, true,
       QStringLiteral("Free the space reserved for \u201C My \"cut\"\u201D?"), reservedLead,
       QStringLiteral("Nothing on this computer changes, and you can move it to cloud again."),
       QStringLiteral("Free the Space"), ActionButtonRole::primary, std::nullopt},
      {"reservation only", Subject::strandedReservation, false,
       QStringLiteral("Free the space reserved for \u201C My \"cut\"\u201D?"), reservedLead,
       QStringLiteral("Nothing on this computer changes. The reservation is all the server has."),
       QStringLiteral("Free the Space"), ActionButtonRole::primary, std::nullopt},
  };
  struct Bytes {
    std::optional<std::int64_t> value;
    QString prefix;
  };
  // An absent, zero or negative size adds no sentence about freed space. One byte takes the
  // singular, and 1200000 becomes 1.2 MB because units count in thousands. The prefixes end in a
  // space since they are joined directly to the case sentence.
  const QList<Bytes> sizes = {{std::nullopt, {}},
                              {0, {}},
                              {-20, {}},
                              {1, QStringLiteral("Frees 1 byte of cloud storage. ")},
                              {1200000, QStringLiteral("Frees 1.2 MB of cloud storage. ")}};
  for (const Case& c : cases) {
    for (const Bytes& size : sizes) {
      SCOPED_TRACE(c.name);
      // Writes an absent size as a word, so that a failure there can be told from one with size 0.
      SCOPED_TRACE(size.value ? std::to_string(*size.value) : std::string("absent"));
      // The name goes in unchanged: leading space and quotation marks included.
      const auto texts = DeleteFromCloudConfirmationModal::texts(
          {QStringLiteral(" My \"cut\""), c.subject, c.local, size.value, {}, {}});
      EXPECT_EQ(texts.title, c.title);
      EXPECT_EQ(texts.lead, c.lead);
      EXPECT_EQ(texts.detail, size.prefix + c.caseSentence);
      EXPECT_EQ(texts.confirmTitle, c.confirm);
      EXPECT_EQ(texts.confirmRole, c.role);
      EXPECT_EQ(texts.confirmSystemImage, c.symbol);
    }
  }
}

// Puts the base widget across the whole 800 by 600 window, so a click that got past a dialog would
// land on it and show in its press count.
class CloudConfirmationWindow : public VornFoundation::OverlayWindowFixture {
 protected:
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    window.resize(800, 600);
    base->setGeometry(window.rect());
  }
  int confirms = 0, cancels = 0;
  // Finds the button by object name and clicks its centre in window coordinates, so the click
  // takes the same way through the window as a user's. A missing button ends only this helper, not
  // the calling test; the counter checks after the call then fail too.
  void press(QWidget* modal, const char* name) {
    auto* button = modal->findChild<VornFoundation::ActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    click(button->mapTo(&window, button->rect().center()));
  }
};

TEST_F(CloudConfirmationWindow, EachButtonCallsOnlyItsCallbackOncePerClick) {
  // Backdrop clicks move along the top edge: two at one spot in quick succession would be a double click.
  int backdropX = 3;
  for (Subject subject : {Subject::cloudCopy, Subject::strandedReservation}) {
    for (bool local : {true, false}) {
      confirms = cancels = 0;
      auto* modal = new DeleteFromCloudConfirmationModal(
          {QStringLiteral("Harbour"), subject, local, 5000, [this] { ++confirms; }, [this] { ++cancels; }}, &window);
      modal->show();
      showWindow();
      QCoreApplication::processEvents();
      // The base widget lives through all rounds, so its press count is compared with the value at
      // the start of the round, not with zero.
      const int pressesBefore = base->presses;
      // The window is 800 wide, so this limit has to come from the card itself.
      EXPECT_LE(modal->card()->width(), 380);
      press(modal, "delete-from-cloud-confirm-button");
      EXPECT_EQ(confirms, 1);
      EXPECT_EQ(cancels, 0);
      // Works on the same dialog that was just confirmed, which is possible because confirming
      // leaves it open.
      press(modal, "delete-from-cloud-cancel-button");
      EXPECT_EQ(cancels, 1);
      // The backdrop is Cancel.
      click(QPoint(backdropX += 40, 3));
      // One cancel came from the button and one from the backdrop. The x position steps through
      // 43, 83, 123 and 163 over the four rounds.
      EXPECT_EQ(cancels, 2);
      EXPECT_EQ(confirms, 1);
      EXPECT_EQ(base->presses, pressesBefore);
      // The dialog never closes itself.
      EXPECT_TRUE(modal->isVisible());
      EXPECT_EQ(modal->cancelButton()->options().role, ActionButtonRole::ghost);
      // The dialog is still visible here, so it has to go before the next round puts another one
      // over the same window.
      delete modal;
    }
  }

  // The last round left one confirm and two cancels behind.
  confirms = cancels = 0;
  ProjectStub project;
  project.name = QStringLiteral("Harbour");
  auto* replace = new ReplaceCloudCopyConfirmationModal({project, [this] { ++confirms; }, [this] { ++cancels; }},
                                                        &window);
  replace->show();
  EXPECT_EQ(replace->options().title, QStringLiteral("Replace the cloud copy of \u201CHarbour\u201D?"));
  EXPECT_EQ(replace->confirmButton()->options().title, QStringLiteral("Replace Cloud Copy"));
  EXPECT_EQ(replace->confirmButton()->options().role, ActionButtonRole::destructive);
  press(replace, "replace-cloud-copy-confirm-button");
  EXPECT_EQ(confirms, 1);
  EXPECT_EQ(cancels, 0);
  press(replace, "replace-cloud-copy-cancel-button");
  click(QPoint(backdropX += 40, 3));
  // Again one from the button and one from the backdrop, this time at x 203.
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(confirms, 1);
  delete replace;
}

}  // namespace
}  // namespace vorn
