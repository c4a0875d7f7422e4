/*
 * Exercises the editor view's dialogs, banners and toasts through a fixture with fake services.
 * The tests raise a request by a method, a flag or a lease signal, then read which single dialog
 * is visible, as several can be requested at once and a lease collision comes first. Asynchronous
 * answers are promises the test finishes itself, followed by processEvents() so that their
 * continuations run. A derived fixture restores a project with crop modifiers to test which clips
 * open the crop dialog and what saving writes back. Two small tests at the end cover static export
 * helpers.
 */
#include "EditorViewFixture.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorExport.h"
#include "editor/EditorInterfaceFlags.h"
#include "export/crop/CropRotateDialog.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotateState.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::EditorViewFixture;
using test::FakeLease;
using test::uuid;

TEST_F(EditorViewFixture, TakingTheLeaseBackTwiceStartsOneAcquisition) {
  auto view = open();
  view->state()->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  ASSERT_NE(view->readOnlyBanner(), nullptr);
  // The second call arrives while the first acquisition is still unanswered, so it must join the
  // wait and not start another one.
  view->takeBackLease();
  view->takeBackLease();
  EXPECT_EQ(lease->acquisitions, 1);
  EXPECT_TRUE(view->isTakingBackLease());
  lease->finishAll();
  // The answer reaches the view through the event loop, so the busy state is read after events
  // have run.
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->isTakingBackLease());
  // Once the first attempt is over the guard is released, and a new call does start a second
  // acquisition.
  view->takeBackLease();
  EXPECT_EQ(lease->acquisitions, 2);
  lease->finishAll();
}

TEST_F(EditorViewFixture, TheBannerAndTheCollisionCardKeepTheIdentifiersToolsFindThemBy) {
  auto view = open();
  view->state()->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio")));
  ASSERT_NE(view->readOnlyBanner(), nullptr);
  // The lookup goes by object name, so renaming the widget fails here even if the banner still
  // works.
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("editor.read-only-banner")), view->readOnlyBanner());

  // Filling in the holder isn't enough: the view looks at the collision again when the signal
  // comes.
  lease->collision = LeaseHolder{QStringLiteral("d1"), QStringLiteral("Studio"), QDateTime::currentDateTimeUtc()};
  Q_EMIT lease->pendingCollisionChanged();
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);
  QWidget* card = view->findChild<QWidget*>(QStringLiteral("editor.lease-collision-modal"));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(view->dialogWidget()->isAncestorOf(card));
}

TEST_F(EditorViewFixture, AnAcquisitionOrPlansRequestThatOutlivesTheViewWritesNothing) {
  auto view = open();
  // Kept as a plain pointer because the fixture's lease belongs to the view; it may be read until
  // view.reset() and not after.
  FakeLease* held = lease;
  view->takeOverLease();
  view->setGenerationGate(EditorGenerationGate::planRequired());
  view->showPlansForGate();
  ASSERT_EQ(held->promises.size(), 1u);
  auto promises = held->promises;  // the lease goes with the view; its promises stay with the test
  auto plans = plansPromise;
  view.reset();
  // Set before the promises finish, so a late continuation would find an open plans dialog and
  // have a reason to clear the gate.
  plansOpen = true;
  for (auto& promise : promises) promise->finish();
  plans->finish();
  QCoreApplication::processEvents();
  // There is no view left to inspect. The test passes by getting here without a continuation
  // touching the destroyed view.
  SUCCEED();
}

TEST_F(EditorViewFixture, ALeaseCollisionComesBeforeEveryOtherDialog) {
  auto view = open();
  lease->collision = LeaseHolder{QStringLiteral("d1"), QStringLiteral("Studio Mac"), QDateTime::currentDateTimeUtc()};
  Q_EMIT lease->pendingCollisionChanged();
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);

  // The export is accepted and its request flag is consumed, but the dialog waits its turn behind
  // the collision.
  view->exportProject();
  EXPECT_TRUE(view->isExportPresented());
  EXPECT_FALSE(view->state()->exports().isExportDialogRequested());
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);

  // Resolving the collision is what brings the waiting export dialog forward, with no second
  // request.
  lease->openReadOnlyFromCollision();
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::exportOptions);
  EXPECT_EQ(view->dialogWidget()->objectName(), "export");
  // An empty timeline still offers ten seconds.
  EXPECT_EQ(offeredExportSeconds, 10);
}

TEST_F(EditorViewFixture, TheExportProgressSitsAboveEveryDialog) {
  auto view = open();
  // Feedback is opened before the collision so that another dialog is waiting once the collision
  // is resolved.
  view->openFeedback();
  lease->collision = LeaseHolder{QStringLiteral("d1"), QStringLiteral("Studio Mac"), QDateTime::currentDateTimeUtc()};
  Q_EMIT lease->pendingCollisionChanged();
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);
  view->state()->exports().beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("out.mov"))), ExportOptions{});
  ASSERT_NE(view->exportProgressWidget(), nullptr);
  // Qt keeps child widgets in stacking order with the topmost last, so a higher index means drawn
  // above.
  const QObjectList stacking = view->children();
  EXPECT_GT(stacking.indexOf(view->exportProgressWidget()), stacking.indexOf(view->dialogWidget()));
  // A collision that arrives later still stays below the progress.
  lease->openReadOnlyFromCollision();
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::feedback);
  // The list is read again because changing the dialog changes the view's children, and the new
  // dialog must not end up above the progress.
  const QObjectList restacked = view->children();
  EXPECT_GT(restacked.indexOf(view->exportProgressWidget()), restacked.indexOf(view->dialogWidget()));
  // "Choose again" brings the export dialog back behind it.
  view->setFeedbackPresented(false);
  // Runs the callback with which the progress asks for another choice. Feedback was closed first,
  // so nothing else is presented.
  chooseAgain();
  EXPECT_TRUE(view->isExportPresented());
}

TEST_F(EditorViewFixture, DialogRequestsFollowTheAccount) {
  auto view = open();
  // Feedback without permission opens nothing and is still consumed.
  mayFeedback = false;
  feedbackRequested = true;
  // The flag lives outside the view, so the view is told to read it. It clears the flag whether or
  // not feedback is allowed, or the same request would fire again later.
  view->feedbackRequestChanged();
  EXPECT_FALSE(feedbackRequested);
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::none);

  mayFeedback = true;
  feedbackRequested = true;
  view->feedbackRequestChanged();
  EXPECT_FALSE(feedbackRequested);
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::feedback);

  // Credits replace feedback on a paid plan; without one the plans open instead.
  view->openCredits();
  EXPECT_FALSE(view->isFeedbackPresented());
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::credits);
  view->setCreditsPresented(false);
  // The plan changes before the request is raised, because the choice between credits and plans is
  // made when the request is handled.
  paidPlan = false;
  view->state()->interfaceFlags().setCreditsDialogRequested(true);
  EXPECT_FALSE(view->state()->interfaceFlags().isCreditsDialogRequested());
  EXPECT_FALSE(view->isCreditsPresented());
  // One entry in total also shows that opening credits on the paid plan earlier didn't open the
  // plans.
  EXPECT_EQ(plansOpenedFor.size(), 1u);
}

TEST_F(EditorViewFixture, AMissingDialogFactoryLeavesTheRequestCleared) {
  // Empty factories mean that no dialog can be built. Each request must then be taken back, or the
  // view would count a dialog as presented that nobody can see or close.
  EditorViewFactories none;
  // Built by hand instead of through open(), so that the empty factories reach the constructor.
  EditorView view(project, EditorEntryTransition::none(), false, services(), none);
  view.show();
  view.ensureEditorState();
  view.openFeedback();
  view.openCredits();
  view.exportProject();
  EXPECT_FALSE(view.isFeedbackPresented());
  EXPECT_FALSE(view.isCreditsPresented());
  EXPECT_FALSE(view.isExportPresented());
  EXPECT_EQ(view.dialogWidget(), nullptr);
}

TEST_F(EditorViewFixture, TheGateStepsAsideOnlyOnceAPlansDialogIsOpen) {
  auto view = open();
  const EditorGenerationGate credits = EditorGenerationGate::insufficientCredits(40, 12);
  struct Case {
    // The plan decides what is asked for, and whether the plans dialog really opened decides what
    // happens to the gate. The third row is the failure: the request finishes with nothing open,
    // so the gate has to stay.
    bool paid;
    bool plansOpenAfter;
    bool expectsCreditPacks;
    bool gateRemains;
  };
  for (const Case& c :
       {Case{true, true, true, false}, Case{false, true, false, false}, Case{true, false, true, true}}) {
    paidPlan = c.paid;
    // Reset for every row, so an open dialog or a recorded call from the row before can't satisfy
    // this one.
    plansOpen = false;
    plansOpenedFor.clear();
    view->setGenerationGate(credits);
    view->showPlansForGate();
    ASSERT_EQ(plansOpenedFor.size(), 1u);
    // A paid plan passes a value along with the request for plans, an unpaid one passes none.
    EXPECT_EQ(plansOpenedFor[0].has_value(), c.expectsCreditPacks);
    // Set before the promise finishes, because the continuation that runs in processEvents()
    // decides by it.
    plansOpen = c.plansOpenAfter;
    plansPromise->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->generationGate().has_value(), c.gateRemains);
  }
}

TEST_F(EditorViewFixture, OverlaysFadeInWithTheEditorMotionAndAtOnceWithEffectsOff) {
  struct Case {
    double intensity;
    // The duration scales with the effects intensity: 220 ms at 1, and 220 * 0.35 = 77 ms. At 0 no
    // animation object is expected.
    int fadeMilliseconds;  // 0: shown at once
  };
  for (const Case& c : {Case{1, 220}, Case{0.35, 77}, Case{0, 0}}) {
    SCOPED_TRACE(c.intensity);
    // Set before the view opens and the overlays appear, so both are built under this intensity.
    effectsIntensity = c.intensity;
    auto view = open();
    view->state()->showTransientMessage(QStringLiteral("Saved"), EditorState::TransientMessage::Kind::success, 10s);
    view->openFeedback();
    for (QWidget* overlay : {static_cast<QWidget*>(view->toastBanner()), view->dialogWidget()}) {
      ASSERT_NE(overlay, nullptr);
      // The search stays with direct children, so a fade belonging to something nested inside the
      // overlay isn't taken for its own.
      auto* fade = overlay->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"), Qt::FindDirectChildrenOnly);
      EXPECT_EQ(fade ? fade->duration() : 0, c.fadeMilliseconds);
      if (!fade) continue;
      // The presence effect goes once the step has ended.
      fade->setCurrentTime(fade->duration());
      EXPECT_EQ(overlay->graphicsEffect(), nullptr);
    }
  }
}

TEST_F(EditorViewFixture, LocatingMissingMediaOpensTheImporterAndRestartsTheNotice) {
  auto view = open();
  EditorState& state = *view->state();
  view->locateMissingMedia();
  EXPECT_TRUE(state.interfaceFlags().isImporterPresented());
  ASSERT_TRUE(state.transientMessage());
  // The text is the same both times, so the id is what tells a restarted notice from the old one.
  const QUuid first = state.transientMessage()->id;
  EXPECT_EQ(state.transientMessage()->text, EditorView::kMissingMediaNoticeText);
  ASSERT_NE(view->toastBanner(), nullptr);
  EXPECT_LE(view->toastBanner()->width(), EditorView::kToastMaxWidth);

  // The second notice goes up at 3 s. At 5 s it is 2 s old and still shows; at 7 s it is 4 s old
  // and gone. A timer left over from the first notice would have removed it before the check at 5
  // s.
  scheduler->advance(3s);
  view->locateMissingMedia();
  EXPECT_NE(state.transientMessage()->id, first);
  scheduler->advance(2s);  // five seconds after the first: the second still shows
  EXPECT_TRUE(state.transientMessage());
  scheduler->advance(2s);
  EXPECT_FALSE(state.transientMessage());
}

TEST_F(EditorViewFixture, AToastWithoutItsOwnActionOffersDismiss) {
  auto view = open();
  EditorState& state = *view->state();
  state.showTransientMessage(QStringLiteral("Saved"), EditorState::TransientMessage::Kind::success, 10s);
  ASSERT_NE(view->toastBanner(), nullptr);
  QAbstractButton* dismiss = view->toastBanner()->actionButton();
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(view->toastBanner()->options().action->title, "Dismiss");
  // The action is called directly, without a click, and dismissing removes the message from the
  // state long before its 10 s are over.
  view->toastBanner()->options().action->perform();
  EXPECT_FALSE(state.transientMessage());

  bool performed = false;
  state.showTransientMessage(
      QStringLiteral("Moved"), EditorState::TransientMessage::Kind::info, 10s,
      EditorState::TransientMessage::Action{
          QStringLiteral("Undo"), EditorState::TransientMessage::Action::Role::primary, [&] { performed = true; }});
  QCoreApplication::processEvents();
  ASSERT_NE(view->toastBanner(), nullptr);
  // A message that brings its own action replaces the default, so Dismiss is not offered here.
  EXPECT_EQ(view->toastBanner()->options().action->title, "Undo");
  view->toastBanner()->options().action->perform();
  EXPECT_TRUE(performed);
}

// A project with an image asset of unknown size, an audio asset and a sized video asset, and one track of
// clips over them: the image clip holds two crop modifiers.
class EditorCropHost : public EditorViewFixture {
 protected:
  // The base fixture is set up first because open() relies on it. The project is then restored
  // into the open view, and the scheduler is settled so that no step from the restore is pending
  // when a test begins.
  void SetUp() override {
    EditorViewFixture::SetUp();
    view = open();
    Project restored;
    // Id and name are kept, so the restored content stands for the project the view already has
    // open.
    restored.id = project.id;
    restored.name = project.name;
    auto asset = [](int id, Asset::AssetType type, std::optional<qint64> width, std::optional<qint64> height) {
      Asset result;
      result.id = uuid(id);
      result.type = type;
      result.name = QStringLiteral("Asset %1").arg(id);
      result.width = width;
      result.height = height;
      return result;
    };
    restored.assets = {asset(10, Asset::AssetType::image, std::nullopt, std::nullopt),
                       asset(11, Asset::AssetType::audio, std::nullopt, std::nullopt),
                       asset(12, Asset::AssetType::video, 1920, 1080)};
    first = CropRotateModifier::shared().makeModifier();
    first.id = uuid(30);
    // Both modifiers are of the crop type, with different ids and different values, so a write to
    // the wrong one shows up in a comparison.
    first.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(2));
    second = CropRotateModifier::shared().makeModifier();
    second.id = uuid(31);
    second.parameters.setValue(QStringLiteral("legacyKey"), ModifierValue::makeDouble(3));
    auto clip = [](int id, int assetID, ClipKind kind, std::optional<CardKind> mediaKind, QList<Modifier> modifiers) {
      Clip result;
      result.id = uuid(id);
      result.assetID = uuid(assetID);
      result.kind = kind;
      result.mediaKind = mediaKind;
      // Clips lie end to end in id order: clip 20 starts at 0, clip 21 at 5, clip 22 at 10 and
      // clip 23 at 15, each 5 long, so none overlap.
      result.startTime = (id - 20) * 5;
      result.duration = 5;
      result.modifiers = std::move(modifiers);
      return result;
    };
    Track track;
    track.id = uuid(40);
    // Clip 20 states its media kind itself; 21 and 22 leave it open, so there the asset's type has
    // to decide. Modifier id 30 appears on all four clips, which means a modifier id alone doesn't
    // identify its clip.
    track.clips = {clip(20, 10, ClipKind::media, CardKind::image, {first, second}),
                   clip(21, 11, ClipKind::media, std::nullopt, {first}),
                   clip(22, 12, ClipKind::media, std::nullopt, {first}),
                   clip(23, 10, ClipKind::text, std::nullopt, {first})};
    restored.timeline.tracks = {track};
    view->state()->applyRestoredProject(restored);
    scheduler->settle();
  }

  // A new id per request keeps two requests for the same clip and modifier distinct.
  void request(int clipID, const QUuid& modifierID) {
    view->state()->setCropRotateRequest(
        EditorState::CropRotateEditRequest{QUuid::createUuid(), uuid(clipID), modifierID});
  }

  // Held by the derived class, so it is destroyed before the members of the base fixture that it
  // was opened with.
  std::unique_ptr<EditorView> view;
  Modifier first;
  Modifier second;
};

TEST_F(EditorCropHost, OnlyAnImageOrVideoMediaClipWithThatModifierGetsTheDialog) {
  struct Case {
    int clipID;
    QUuid modifierID;
    // No value means that the request must not open a dialog.
    std::optional<QSizeF> sourceSize;
    QString title;
  };
  const Case cases[] = {
      {20, uuid(31), QSizeF(1024, 1024), QStringLiteral("Edit Image")},
      {22, uuid(30), QSizeF(1920, 1080), QStringLiteral("Edit Video")},
      {21, uuid(30), std::nullopt, {}},  // audio asset, no media kind of its own
      {23, uuid(30), std::nullopt, {}},  // text clip
      {20, uuid(99), std::nullopt, {}},  // no such modifier
      {77, uuid(30), std::nullopt, {}},  // no such clip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipID);
    request(c.clipID, c.modifierID);
    CropRotateDialog* dialog = view->cropRotateDialog();
    EXPECT_EQ(dialog != nullptr, c.sourceSize.has_value());
    if (dialog) {
      EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::cropRotate);
      EXPECT_EQ(dialog->state().sourceSize(), *c.sourceSize);
      EXPECT_EQ(dialog->titleText(), c.title);
    } else {
      EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::none);
      // A request that shows nothing stays until something clears it.
      EXPECT_TRUE(view->state()->cropRotateRequest());
    }
    // Clearing the request closes the dialog, and also removes one that showed nothing, so the
    // next row starts clean.
    view->state()->setCropRotateRequest(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cropRotateDialog(), nullptr);
  }
}

TEST_F(EditorCropHost, SavingWritesOnlyTheRequestedModifierAndClosesTheDialog) {
  request(20, uuid(31));
  CropRotateDialog* dialog = view->cropRotateDialog();
  ASSERT_NE(dialog, nullptr);
  // One orientation step is the single edit made here, so it is the change to look for after
  // saving.
  dialog->state().setOrientationSteps(1);
  VornFoundation::ActionButton* save = nullptr;
  // The button is found by its title and its action is called directly, so the test doesn't depend
  // on the dialog's layout.
  for (auto* button : dialog->findChildren<VornFoundation::ActionButton*>()) {
    if (button->options().title == QStringLiteral("Save")) save = button;
  }
  ASSERT_NE(save, nullptr);
  save->options().action();
  // The request is cleared by the time the action returns, while the dialog's absence is checked
  // after events have run.
  EXPECT_FALSE(view->state()->cropRotateRequest());
  QCoreApplication::processEvents();
  EXPECT_EQ(view->cropRotateDialog(), nullptr);

  const std::optional<Clip> clip = view->state()->clip(uuid(20));
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->modifiers.size(), 2);
  // Full equality with the stored copy shows that the neighbouring crop modifier wasn't rewritten,
  // though it has the same type and sits on the same clip.
  EXPECT_EQ(clip->modifiers[0], first);
  EXPECT_EQ(clip->modifiers[1].parameters.value(QStringLiteral("orientationSteps")), ModifierValue::makeInt(1));
  // Keys the crop does not know stay.
  EXPECT_EQ(clip->modifiers[1].parameters.value(QStringLiteral("legacyKey")), ModifierValue::makeDouble(3));
}

TEST(EditorExportDuration, AShortTimelineOffersTenSeconds) {
  // Ten seconds is a lower bound and not a default: 3 is raised to 10, 10 stays, and 42.5 passes
  // through without rounding.
  const std::pair<double, double> cases[] = {{0, 10}, {3, 10}, {10, 10}, {42.5, 42.5}};
  for (const auto& [timeline, offered] : cases) EXPECT_EQ(EditorView::exportDialogDuration(timeline), offered);
}

TEST(EditorExportContentType, EveryContainerGetsAVideoType) {
  for (ExportContainer container : {ExportContainer::mov, ExportContainer::mp4, ExportContainer::m4v}) {
    // The prefix alone is checked, so the exact subtype of a container can change without breaking
    // this test.
    EXPECT_TRUE(EditorView::exportContainerContentType(container).startsWith("video/"));
  }
}

}  // namespace
}  // namespace vorn
