#include "CanvasTestCards.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/ReduceMotion.h"
#include "design/keyboard/Hotkey.h"
#include "editor/EditorState.h"
#include "editor/CanvasEnvironment.h"
#include "editor/view/EditorEntryItemPresentation.h"
#include "editor/view/EditorLeaseControl.h"
#include "editor/view/EditorRightSidePanelController.h"
#include "editor/view/EditorView.h"
#include "export/crop/CropRotateDialog.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotateState.h"
#include "design/controls/ActionButton.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPromise>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Target = EditorRightSidePanelTarget;

QUuid viewUuid(int n) {
  return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A lease whose acquisitions finish when the test says so.
class FakeLease : public EditorLeaseControl {
 public:
  std::optional<LeaseHolder> pendingCollision() const override { return collision; }
  void openReadOnlyFromCollision() override {
    collision.reset();
    Q_EMIT pendingCollisionChanged();
  }
  QFuture<void> takeBackEditLease() override { return start(); }
  QFuture<void> takeOverEditLease() override { return start(); }

  void finishAll() {
    for (auto& promise : promises) promise->finish();
    promises.clear();
  }

  std::optional<LeaseHolder> collision;
  int acquisitions = 0;
  std::vector<std::shared_ptr<QPromise<void>>> promises;

 private:
  QFuture<void> start() {
    ++acquisitions;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    promises.push_back(promise);
    return promise->future();
  }
};

// The view over an editor state on a manual clock, with plain stand-in pieces and dialogs.
class EditorViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    project.id = viewUuid(1);
    project.name = QStringLiteral("Sample");
  }

  EditorViewServices services() {
    EditorViewServices result;
    result.defaults = defaults;
    result.scheduler = scheduler;
    result.makeEditorState = [this](const ProjectStub& stub, const EditorWorkspaceSectionStore& sections) {
      ++statesMade;
      EditorState::Environment environment;
      environment.scheduler = scheduler;
      environment.wallClock = [this] { return scheduler->seconds(); };
      // Exports start and never finish, so the progress stays up.
      environment.exporter = [](EditorExportJob) {};
      return std::make_unique<EditorState>(stub, sections, environment);
    };
    result.activateEditor = [this](EditorState& state) { active = &state; };
    result.deactivateEditor = [this](EditorState& state) {
      if (active == &state) active = nullptr;
    };
    result.hasPaidPlan = [this] { return paidPlan; };
    result.canSubmitFeedback = [this] { return mayFeedback; };
    result.feedbackRequested = [this] { return feedbackRequested; };
    result.resetFeedbackRequest = [this] { feedbackRequested = false; };
    result.openPlansDialog = [this](const std::optional<EditorGenerationGate>& creditPacks) {
      plansOpenedFor.push_back(creditPacks);
      plansPromise = std::make_shared<QPromise<void>>();
      plansPromise->start();
      return plansPromise->future();
    };
    result.isPlansDialogOpen = [this] { return plansOpen; };
    result.makeLeaseControl = [this](EditorState&) -> std::unique_ptr<EditorLeaseControl> {
      auto made = std::make_unique<FakeLease>();
      lease = made.get();
      return made;
    };
    return result;
  }

  static QWidget* stub(const QString& name) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    return widget;
  }

  EditorViewFactories factories() {
    EditorViewFactories result;
    result.toolbar = [](EditorView&, EditorState&) { return stub(QStringLiteral("toolbar")); };
    result.canvasSection = [](EditorView&, EditorState&) {
      QWidget* section = stub(QStringLiteral("canvas"));
      auto* layout = new QVBoxLayout(section);
      layout->addWidget(new QLineEdit(section));
      return section;
    };
    result.assemblyWorkspace = [](EditorView&, EditorState&) { return stub(QStringLiteral("assembly")); };
    result.feedbackDialog = [](EditorView&, EditorState&, std::function<void()>) {
      return stub(QStringLiteral("feedback"));
    };
    result.creditsDialog = [](EditorView&, EditorState&, std::function<void()>) {
      return stub(QStringLiteral("credits"));
    };
    result.exportProgress = [this](EditorView&, EditorState&, std::function<void()> onChooseAgain) {
      chooseAgain = std::move(onChooseAgain);
      return stub(QStringLiteral("progress"));
    };
    result.exportDialog = [this](EditorView&, EditorState&, const EditorExportDialogInputs& inputs) {
      offeredExportSeconds = inputs.durationSeconds;
      return stub(QStringLiteral("export"));
    };
    return result;
  }

  std::unique_ptr<EditorView> open(EditorEntryTransition entry = EditorEntryTransition::none(), bool withLoad = false) {
    auto view = std::make_unique<EditorView>(project, entry, withLoad, services(), factories());
    view->resize(1200, 800);
    view->show();
    view->ensureEditorState();
    return view;
  }

  test::TempDir dir;
  std::shared_ptr<QSettings> defaults;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  ProjectStub project;
  int statesMade = 0;
  EditorState* active = nullptr;
  bool paidPlan = true;
  bool mayFeedback = true;
  bool feedbackRequested = false;
  bool plansOpen = false;
  std::vector<std::optional<EditorGenerationGate>> plansOpenedFor;
  std::shared_ptr<QPromise<void>> plansPromise;
  FakeLease* lease = nullptr;
  double offeredExportSeconds = 0;
  std::function<void()> chooseAgain;
};

TEST_F(EditorViewFixture, TheFirstFrameIsThePlaceholderAndTheStateIsMadeOnce) {
  EditorView view(project, EditorEntryTransition::none(), false, services(), factories());
  view.resize(200, 120);
  view.show();
  // Before the opening step has run: nothing but the bar background.
  EXPECT_EQ(view.state(), nullptr);
  EXPECT_EQ(view.shell(), nullptr);
  const QImage first = view.grab().toImage();
  EXPECT_EQ(first.pixelColor(0, 0).rgb(), QColor::fromRgbF(0.094f, 0.090f, 0.086f).rgb());
  EXPECT_EQ(first.pixelColor(199, 119).rgb(), first.pixelColor(0, 0).rgb());

  QCoreApplication::processEvents();
  EditorState* made = view.state();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(view.shell(), nullptr);
  EXPECT_EQ(view.shell()->objectName(), "editor.shell");
  EXPECT_EQ(active, made);
  view.ensureEditorState();
  EXPECT_EQ(view.state(), made);
  EXPECT_EQ(statesMade, 1);
}

TEST_F(EditorViewFixture, TheRememberedSectionChoosesWhereTheProjectOpens) {
  const QString key =
      QStringLiteral("vorn.editor.workspace-section.v1.") + project.id.toString(QUuid::WithoutBraces).toUpper();
  struct Case {
    bool hasURL;
    std::optional<QString> remembered;
    EditorSection opensOn;
    bool resolvesAfterLoad;
  };
  const Case cases[] = {
      {false, QStringLiteral("editor"), EditorSection::canvas, false},
      {true, QStringLiteral("editor"), EditorSection::editor, false},
      {true, QStringLiteral("canvas"), EditorSection::canvas, false},
      {true, QStringLiteral("timeline"), EditorSection::canvas, true},
      {true, std::nullopt, EditorSection::canvas, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasURL << " " << c.remembered.value_or("-").toStdString());
    defaults->clear();
    if (c.remembered) defaults->setValue(key, *c.remembered);
    project.url =
        c.hasURL ? std::optional(QUrl::fromLocalFile(dir.path(QStringLiteral("Sample.vornproj")))) : std::nullopt;
    auto view = open();
    EXPECT_EQ(view->state()->activeSection(), c.opensOn);
    EXPECT_EQ(view->state()->shouldResolveWorkspaceSectionAfterLoad(), c.resolvesAfterLoad);
    // Without a bundle nothing is ever written; with one the choice is written at once.
    const EditorSection other = c.opensOn == EditorSection::canvas ? EditorSection::editor : EditorSection::canvas;
    view->selectSection(other);
    EXPECT_EQ(view->state()->activeSection(), other);
    EXPECT_EQ(defaults->value(key).toString(), c.hasURL ? toString(other) : c.remembered.value_or(QString()));
  }
}

TEST_F(EditorViewFixture, OnlyTheActiveSectionIsVisibleTakesClicksAndHasShortcuts) {
  auto view = open();
  QWidget* canvas = view->canvasSection();
  QWidget* assembly = view->assemblyWorkspace();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(assembly, nullptr);
  // A shortcut declared inside each section.
  QString fired;
  for (QWidget* section : {canvas, assembly}) {
    VornFoundation::HotkeyOptions options;
    options.key = U'k';
    options.action = [&fired, section] { fired = section->objectName(); };
    VornFoundation::Hotkey::attach(section, options);
  }
  auto check = [&](bool canvasActive) {
    fired.clear();
    QTest::keyClick(view.get(), Qt::Key_K);
    EXPECT_EQ(fired, canvasActive ? "canvas" : "assembly");
    const std::pair<QWidget*, bool> holders[] = {{view->canvasSectionHolder(), canvasActive},
                                                 {view->assemblyWorkspaceHolder(), !canvasActive}};
    for (const auto& [holder, isActive] : holders) {
      SCOPED_TRACE(holder->objectName().toStdString());
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(holder->graphicsEffect());
      EXPECT_EQ(effect ? effect->opacity() : 1.0, isActive ? 1.0 : 0.0);
      EXPECT_EQ(holder->testAttribute(Qt::WA_TransparentForMouseEvents), !isActive);
      EXPECT_EQ(holder->property("accessibilityHidden").toBool(), !isActive);
      EXPECT_EQ(VornFoundation::ViewEnvironment::value(holder, VornFoundation::Environment::hotkeysEnabled), isActive);
    }
    // A click in the middle of the workspace lands in the active section.
    QWidget* hit = view->childAt(view->rect().center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE((canvasActive ? canvas : assembly)->isAncestorOf(hit) || hit == (canvasActive ? canvas : assembly));
  };
  check(true);
  view->selectSection(EditorSection::editor);
  check(false);
  view->selectSection(EditorSection::canvas);
  check(true);
  // Switching never rebuilds either section.
  EXPECT_EQ(view->canvasSection(), canvas);
  EXPECT_EQ(view->assemblyWorkspace(), assembly);
}

TEST_F(EditorViewFixture, EachSectionGetsTheEditorsResolversAndItsOwnLocateAction) {
  auto view = open();
  EditorState& state = *view->state();
  const CanvasEnvironment canvas = CanvasEnvironment::of(view->canvasSection());
  const CanvasEnvironment assembly = CanvasEnvironment::of(view->assemblyWorkspace());
  for (const CanvasEnvironment* environment : {&canvas, &assembly}) {
    // An asset the project does not hold resolves to nothing.
    EXPECT_FALSE(environment->assetURLResolver(viewUuid(404)));
    EXPECT_FALSE(environment->assetResolver(viewUuid(404)));
    ASSERT_TRUE(environment->missingMediaLocateAction);
  }
  EXPECT_TRUE(canvas.canvasContextSaveToLibraryAction);
  EXPECT_FALSE(assembly.canvasContextSaveToLibraryAction);

  assembly.missingMediaLocateAction(viewUuid(1));
  EXPECT_TRUE(state.isImporterPresented());
  EXPECT_FALSE(state.transientMessage());
  state.setImporterPresented(false);
  canvas.missingMediaLocateAction(viewUuid(1));
  EXPECT_TRUE(state.isImporterPresented());
  EXPECT_TRUE(state.transientMessage());
}

TEST_F(EditorViewFixture, TheToolbarStepsBackWhileADraftPicksItsInputs) {
  auto view = open();
  QWidget* holder = view->toolbarHolder();
  ASSERT_NE(holder, nullptr);
  view->state()->canvasState().setInputSelection(InputSelectionMode{});
  EXPECT_FALSE(holder->isEnabled());
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(holder->graphicsEffect());
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->opacity(), 0.5);
  view->state()->canvasState().setInputSelection(std::nullopt);
  EXPECT_TRUE(holder->isEnabled());
  EXPECT_EQ(holder->graphicsEffect(), nullptr);
}

TEST_F(EditorViewFixture, SelectingOneMediaCardPreviewsItAndClearingTheSelectionStops) {
  auto view = open();
  EditorState& state = *view->state();
  CanvasState& canvas = state.canvasState();
  CanvasCard image = canvastest::makeCard(0, 0);
  CanvasCard text = canvastest::makeCard(300, 0, 100, 80, CardKind::text);
  CanvasCard failed = canvastest::makeCard(600, 0);
  failed.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("No credits"));
  for (const CanvasCard& card : {image, text, failed}) canvas.appendCard(card);

  struct Case {
    QUuid card;
    bool previews;
  };
  for (const Case& c : {Case{text.id, false}, Case{failed.id, false}, Case{image.id, true}}) {
    canvas.setSelectedCardIDs({});
    state.setShowCanvasCompositionPreview(false);
    state.setProjectSettingsPresented(true);
    canvas.setSelectedCardIDs({c.card});
    EXPECT_FALSE(state.isProjectSettingsPresented());
    SCOPED_TRACE(c.previews);
    EXPECT_EQ(state.showCanvasCompositionPreview(), c.previews);
    if (c.previews) EXPECT_EQ(canvas.previewingCardID(), c.card);
  }
  EXPECT_EQ(state.canvasPreviewSource(), EditorState::CanvasPreviewSource::selection);
  canvas.setSelectedCardIDs({});
  EXPECT_FALSE(canvas.previewingCardID());
}

TEST_F(EditorViewFixture, SwitchingSectionsResetsCanvasModes) {
  auto view = open();
  EditorState& state = *view->state();
  auto arrange = [&] {
    state.canvasState().setActiveTool(CanvasState::CanvasTool::regionBoard);
    state.setMarkerSettingsVisible(true);
    state.setLibraryPanelOpen(true);
  };
  arrange();
  view->selectSection(EditorSection::canvas);  // already active: nothing changes
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::regionBoard);
  EXPECT_TRUE(state.isLibraryPanelOpen());

  view->selectSection(EditorSection::editor);
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::select);
  EXPECT_FALSE(state.isMarkerSettingsVisible());
  EXPECT_FALSE(state.isLibraryPanelOpen());

  arrange();
  view->selectSection(EditorSection::canvas);
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::select);
  EXPECT_FALSE(state.isMarkerSettingsVisible());
  EXPECT_TRUE(state.isLibraryPanelOpen());
}

TEST_F(EditorViewFixture, UndoRedoAndSearchShortcutsFollowTheirScopes) {
  auto view = open();
  EditorState& state = *view->state();
  ASSERT_TRUE(state.recordHistory());
  state.canvasState().appendCard(canvastest::makeCard(0, 0));
  ASSERT_EQ(state.canvasState().cards().size(), 1);
  ASSERT_TRUE(state.historyStore().canUndo());
  ASSERT_EQ(view->hotkeyRegistry()->handlers().size(), 3);

  // Typing in a text field keeps the key for the field.
  QLineEdit* field = view->canvasSection()->findChild<QLineEdit*>();
  view->activateWindow();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(state.canvasState().cards().size(), 1);
  field->clearFocus();

  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(state.canvasState().cards().isEmpty());
  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state.canvasState().cards().size(), 1);

  view->selectSection(EditorSection::editor);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(state.canvasSearch().isPresented());
  view->selectSection(EditorSection::canvas);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(state.canvasSearch().isPresented());
}

TEST_F(EditorViewFixture, ClosingTheViewClosesTheEditorAndLeavesAnotherActiveEditorAlone) {
  auto first = open();
  auto second = open();
  EXPECT_EQ(active, second->state());
  first.reset();
  EXPECT_EQ(active, second->state());
  second.reset();
  EXPECT_EQ(active, nullptr);
}

TEST_F(EditorViewFixture, TakingTheLeaseBackTwiceStartsOneAcquisition) {
  auto view = open();
  view->state()->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  ASSERT_NE(view->readOnlyBanner(), nullptr);
  view->takeBackLease();
  view->takeBackLease();
  EXPECT_EQ(lease->acquisitions, 1);
  EXPECT_TRUE(view->isTakingBackLease());
  lease->finishAll();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->isTakingBackLease());
  view->takeBackLease();
  EXPECT_EQ(lease->acquisitions, 2);
  lease->finishAll();
}

TEST_F(EditorViewFixture, AnAcquisitionOrPlansRequestThatOutlivesTheViewWritesNothing) {
  auto view = open();
  FakeLease* held = lease;
  view->takeOverLease();
  view->setGenerationGate(EditorGenerationGate{EditorGenerationGate::Kind::planRequired, 0, 0});
  view->showPlansForGate();
  ASSERT_EQ(held->promises.size(), 1u);
  auto promises = held->promises;  // the lease goes with the view; its promises stay with the test
  auto plans = plansPromise;
  view.reset();
  plansOpen = true;
  for (auto& promise : promises) promise->finish();
  plans->finish();
  QCoreApplication::processEvents();
  SUCCEED();
}

TEST_F(EditorViewFixture, ALeaseCollisionComesBeforeEveryOtherDialog) {
  auto view = open();
  lease->collision = LeaseHolder{QStringLiteral("d1"), QStringLiteral("Studio Mac"), QDateTime::currentDateTimeUtc()};
  Q_EMIT lease->pendingCollisionChanged();
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);

  view->exportProject();
  EXPECT_TRUE(view->isExportPresented());
  EXPECT_FALSE(view->state()->isExportDialogRequested());
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);

  lease->openReadOnlyFromCollision();
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::exportOptions);
  EXPECT_EQ(view->dialogWidget()->objectName(), "export");
  // An empty timeline still offers ten seconds.
  EXPECT_EQ(offeredExportSeconds, 10);
}

TEST_F(EditorViewFixture, TheExportProgressSitsAboveEveryDialog) {
  auto view = open();
  view->openFeedback();
  lease->collision = LeaseHolder{QStringLiteral("d1"), QStringLiteral("Studio Mac"), QDateTime::currentDateTimeUtc()};
  Q_EMIT lease->pendingCollisionChanged();
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::leaseCollision);
  view->state()->beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("out.mov"))), ExportOptions{});
  ASSERT_NE(view->exportProgressWidget(), nullptr);
  const QObjectList stacking = view->children();
  EXPECT_GT(stacking.indexOf(view->exportProgressWidget()), stacking.indexOf(view->dialogWidget()));
  // A collision that arrives later still stays below the progress.
  lease->openReadOnlyFromCollision();
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::feedback);
  const QObjectList restacked = view->children();
  EXPECT_GT(restacked.indexOf(view->exportProgressWidget()), restacked.indexOf(view->dialogWidget()));
  // "Choose again" brings the export dialog back behind it.
  view->setFeedbackPresented(false);
  chooseAgain();
  EXPECT_TRUE(view->isExportPresented());
}

TEST_F(EditorViewFixture, DialogRequestsFollowTheAccount) {
  auto view = open();
  // Feedback without permission opens nothing and is still consumed.
  mayFeedback = false;
  feedbackRequested = true;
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
  paidPlan = false;
  view->state()->setCreditsDialogRequested(true);
  EXPECT_FALSE(view->state()->isCreditsDialogRequested());
  EXPECT_FALSE(view->isCreditsPresented());
  EXPECT_EQ(plansOpenedFor.size(), 1u);
}

TEST_F(EditorViewFixture, AMissingDialogFactoryLeavesTheRequestCleared) {
  EditorViewFactories none;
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
  const EditorGenerationGate credits{EditorGenerationGate::Kind::insufficientCredits, 40, 12};
  struct Case {
    bool paid;
    bool plansOpenAfter;
    bool expectsCreditPacks;
    bool gateRemains;
  };
  for (const Case& c :
       {Case{true, true, true, false}, Case{false, true, false, false}, Case{true, false, true, true}}) {
    paidPlan = c.paid;
    plansOpen = false;
    plansOpenedFor.clear();
    view->setGenerationGate(credits);
    view->showPlansForGate();
    ASSERT_EQ(plansOpenedFor.size(), 1u);
    EXPECT_EQ(plansOpenedFor[0].has_value(), c.expectsCreditPacks);
    plansOpen = c.plansOpenAfter;
    plansPromise->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->generationGate().has_value(), c.gateRemains);
  }
}

TEST_F(EditorViewFixture, LocatingMissingMediaOpensTheImporterAndRestartsTheNotice) {
  auto view = open();
  EditorState& state = *view->state();
  view->locateMissingMedia();
  EXPECT_TRUE(state.isImporterPresented());
  ASSERT_TRUE(state.transientMessage());
  const QUuid first = state.transientMessage()->id;
  EXPECT_EQ(state.transientMessage()->text, EditorView::kMissingMediaNoticeText);
  ASSERT_NE(view->toastBanner(), nullptr);
  EXPECT_LE(view->toastBanner()->width(), EditorView::kToastMaxWidth);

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
  view->toastBanner()->options().action->perform();
  EXPECT_FALSE(state.transientMessage());

  bool performed = false;
  state.showTransientMessage(
      QStringLiteral("Moved"), EditorState::TransientMessage::Kind::info, 10s,
      EditorState::TransientMessage::Action{
          QStringLiteral("Undo"), EditorState::TransientMessage::Action::Role::primary, [&] { performed = true; }});
  QCoreApplication::processEvents();
  ASSERT_NE(view->toastBanner(), nullptr);
  EXPECT_EQ(view->toastBanner()->options().action->title, "Undo");
  view->toastBanner()->options().action->perform();
  EXPECT_TRUE(performed);
}

// A project with an image asset of unknown size, an audio asset and a sized video asset, and one track of
// clips over them: the image clip holds two crop modifiers.
class EditorCropHost : public EditorViewFixture {
 protected:
  void SetUp() override {
    EditorViewFixture::SetUp();
    view = open();
    Project restored;
    restored.id = project.id;
    restored.name = project.name;
    auto asset = [](int id, Asset::AssetType type, std::optional<qint64> width, std::optional<qint64> height) {
      Asset result;
      result.id = viewUuid(id);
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
    first.id = viewUuid(30);
    first.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(2));
    second = CropRotateModifier::shared().makeModifier();
    second.id = viewUuid(31);
    second.parameters.setValue(QStringLiteral("legacyKey"), ModifierValue::makeDouble(3));
    auto clip = [](int id, int assetID, ClipKind kind, std::optional<CardKind> mediaKind, QList<Modifier> modifiers) {
      Clip result;
      result.id = viewUuid(id);
      result.assetID = viewUuid(assetID);
      result.kind = kind;
      result.mediaKind = mediaKind;
      result.startTime = (id - 20) * 5;
      result.duration = 5;
      result.modifiers = std::move(modifiers);
      return result;
    };
    Track track;
    track.id = viewUuid(40);
    track.clips = {clip(20, 10, ClipKind::media, CardKind::image, {first, second}),
                   clip(21, 11, ClipKind::media, std::nullopt, {first}),
                   clip(22, 12, ClipKind::media, std::nullopt, {first}),
                   clip(23, 10, ClipKind::text, std::nullopt, {first})};
    restored.timeline.tracks = {track};
    view->state()->applyRestoredProject(restored);
    scheduler->settle();
  }

  void request(int clipID, const QUuid& modifierID) {
    view->state()->setCropRotateRequest(
        EditorState::CropRotateEditRequest{QUuid::createUuid(), viewUuid(clipID), modifierID});
  }

  std::unique_ptr<EditorView> view;
  Modifier first;
  Modifier second;
};

TEST_F(EditorCropHost, OnlyAnImageOrVideoMediaClipWithThatModifierGetsTheDialog) {
  struct Case {
    int clipID;
    QUuid modifierID;
    std::optional<QSizeF> sourceSize;
    QString title;
  };
  const Case cases[] = {
      {20, viewUuid(31), QSizeF(1024, 1024), QStringLiteral("Edit Image")},
      {22, viewUuid(30), QSizeF(1920, 1080), QStringLiteral("Edit Video")},
      {21, viewUuid(30), std::nullopt, {}},  // audio asset, no media kind of its own
      {23, viewUuid(30), std::nullopt, {}},  // text clip
      {20, viewUuid(99), std::nullopt, {}},  // no such modifier
      {77, viewUuid(30), std::nullopt, {}},  // no such clip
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
    view->state()->setCropRotateRequest(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cropRotateDialog(), nullptr);
  }
}

TEST_F(EditorCropHost, SavingWritesOnlyTheRequestedModifierAndClosesTheDialog) {
  request(20, viewUuid(31));
  CropRotateDialog* dialog = view->cropRotateDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->state().setOrientationSteps(1);
  VornFoundation::ActionButton* save = nullptr;
  for (auto* button : dialog->findChildren<VornFoundation::ActionButton*>()) {
    if (button->options().title == QStringLiteral("Save")) save = button;
  }
  ASSERT_NE(save, nullptr);
  save->options().action();
  EXPECT_FALSE(view->state()->cropRotateRequest());
  QCoreApplication::processEvents();
  EXPECT_EQ(view->cropRotateDialog(), nullptr);

  const std::optional<Clip> clip = view->state()->clip(viewUuid(20));
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->modifiers.size(), 2);
  EXPECT_EQ(clip->modifiers[0], first);
  EXPECT_EQ(clip->modifiers[1].parameters.value(QStringLiteral("orientationSteps")), ModifierValue::makeInt(1));
  // Keys the crop does not know stay.
  EXPECT_EQ(clip->modifiers[1].parameters.value(QStringLiteral("legacyKey")), ModifierValue::makeDouble(3));
}

TEST(EditorExportDuration, AShortTimelineOffersTenSeconds) {
  const std::pair<double, double> cases[] = {{0, 10}, {3, 10}, {10, 10}, {42.5, 42.5}};
  for (const auto& [timeline, offered] : cases) EXPECT_EQ(EditorView::exportDialogDuration(timeline), offered);
}

TEST(EditorExportContentType, EveryContainerGetsAVideoType) {
  for (ExportContainer container : {ExportContainer::mov, ExportContainer::mp4, ExportContainer::m4v}) {
    EXPECT_TRUE(EditorView::exportContainerContentType(container).startsWith("video/"));
  }
}

TEST_F(EditorViewFixture, EveryPresentedPartFollowsTheEntry) {
  auto view = open(EditorEntryTransition::staged(false));
  // A part a piece presents itself, beside the toolbar and the canvas the view presents.
  auto* rail = new QWidget(view->canvasSection());
  EditorEntryItemPresentation::attach(rail, EditorEntryElement::toolbar, view->entryTransition());
  const QList<QWidget*> parts{view->toolbar(), view->canvasSection(), rail};
  for (QWidget* part : parts) EXPECT_EQ(EditorEntryItemPresentation::of(part)->shownOpacity(), 0);
  view->setEntryTransition(EditorEntryTransition::staged(true));
  for (QWidget* part : parts) {
    EditorEntryItemPresentation* presentation = EditorEntryItemPresentation::of(part);
    ASSERT_NE(presentation->animation(), nullptr);
    presentation->animation()->setCurrentTime(presentation->animation()->totalDuration());
    EXPECT_EQ(presentation->shownOpacity(), 1);
  }
}

// ---- Right side panel ----------------------------------------------------------------------------

class EditorRightSidePanelSteps : public ::testing::Test {
 protected:
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  EditorRightSidePanelController panel{
      scheduler, [](const Target& target) { return target.kind == Target::Kind::recorder ? 280.0 : 360.0; }};
};

TEST_F(EditorRightSidePanelSteps, ShowingFromNothingLaysOutHiddenThenSlidesIn) {
  panel.show(Target::library());
  EXPECT_EQ(panel.currentTarget(), Target::library());
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 0);
  scheduler->settle();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 360);
  // The same target again leaves a visible panel alone.
  panel.show(Target::library());
  EXPECT_FALSE(panel.hasPendingStep());
}

TEST_F(EditorRightSidePanelSteps, HidingThenShowingTheSameTargetWithinTheStepKeepsIt) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(std::nullopt);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::slide);
  scheduler->advance(100ms);
  panel.show(Target::library());
  scheduler->advance(500ms);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 360);
}

TEST_F(EditorRightSidePanelSteps, SwitchingShrinksInPlaceThenSlidesTheNewPanelIn) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::recorder());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::replacement);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 360);
  scheduler->advance(219ms);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  scheduler->advance(1ms);
  EXPECT_EQ(panel.currentTarget(), Target::recorder());
  EXPECT_EQ(panel.exitMode(), EditorRightSidePanelExitMode::slide);
  scheduler->settle();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.reservedWidth(), 280);
}

TEST_F(EditorRightSidePanelSteps, GoingBackBeforeTheSwapCancelsIt) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::recorder());
  scheduler->advance(100ms);
  panel.show(Target::library());
  scheduler->advance(1s);
  EXPECT_EQ(panel.currentTarget(), Target::library());
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(EditorRightSidePanelSteps, ClosingTheViewMidTransitionLeavesNoStep) {
  panel.show(Target::library());
  scheduler->settle();
  panel.show(Target::panel(EditorRightPanelCardID::inspector()));
  EXPECT_TRUE(panel.hasPendingStep());
  panel.cancelTransition();
  EXPECT_FALSE(panel.hasPendingStep());
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  scheduler->advance(1s);
  EXPECT_EQ(panel.currentTarget(), Target::library());
}

TEST_F(EditorRightSidePanelSteps, ALeavingPanelSlidesOutOrShrinksInPlace) {
  using Look = EditorRightSidePanelController::Look;
  panel.show(Target::library());
  scheduler->settle();
  EXPECT_EQ(panel.look(), (Look{0, 1, 1}));
  panel.show(Target::recorder());
  EXPECT_EQ(panel.look(), (Look{0, 0.96, 0}));
  scheduler->advance(1s);
  panel.show(std::nullopt);
  // The recorder reserves 280; it slides that far plus its margin.
  EXPECT_EQ(panel.look(), (Look{292, 1, 0}));
}

// ---- Entry presentation --------------------------------------------------------------------------

TEST(EditorEntryItemLook, StagedPartsAreStaggeredAndReduceMotionMovesThemTogether) {
  using Look = EditorEntryItemPresentation::Look;
  EXPECT_FALSE(EditorEntryItemPresentation::look(EditorEntryTransition::none(), EditorEntryElement::header, false));
  struct Case {
    EditorEntryElement element;
    double showDelay;
    double hideDelay;
  };
  const Case cases[] = {{EditorEntryElement::header, 0, 0.26},
                        {EditorEntryElement::timeline, 0.065, 0.195},
                        {EditorEntryElement::inspector, 0.13, 0.13},
                        {EditorEntryElement::toolbar, 0.195, 0.065},
                        {EditorEntryElement::canvas, 0.26, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.element));
    const Look shown = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(true), c.element, false);
    const Look hidden = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(false), c.element, false);
    EXPECT_EQ(shown.opacity, 1);
    EXPECT_EQ(shown.scale, 1);
    EXPECT_NEAR(shown.delaySeconds, c.showDelay, 1e-9);
    EXPECT_EQ(hidden.opacity, 0);
    EXPECT_EQ(hidden.scale, 0.96);
    EXPECT_NEAR(hidden.delaySeconds, c.hideDelay, 1e-9);
    EXPECT_EQ(shown.durationSeconds, 0.26);
    for (bool visible : {true, false}) {
      const Look reduced = *EditorEntryItemPresentation::look(EditorEntryTransition::staged(visible), c.element, true);
      EXPECT_EQ(reduced.delaySeconds, 0);
      EXPECT_EQ(reduced.durationSeconds, 0.01);
    }
  }
}

TEST(EditorEntryItemLook, NoneLeavesTheContentAloneAndStagedHiddenIsTransparent) {
  QWidget plain;
  auto* untouched =
      EditorEntryItemPresentation::attach(&plain, EditorEntryElement::header, EditorEntryTransition::none());
  EXPECT_EQ(plain.graphicsEffect(), nullptr);
  EXPECT_EQ(untouched->shownOpacity(), 1);

  QWidget hidden;
  auto* staged =
      EditorEntryItemPresentation::attach(&hidden, EditorEntryElement::canvas, EditorEntryTransition::staged(false));
  EXPECT_EQ(staged->shownOpacity(), 0);
  EXPECT_EQ(hidden.property("vornEntryScale").toDouble(), 0.96);
  // Showing animates after the canvas's delay.
  staged->setTransition(EditorEntryTransition::staged(true));
  ASSERT_NE(staged->animation(), nullptr);
  EXPECT_EQ(staged->animation()->totalDuration(), 260 + 260);
  staged->animation()->setCurrentTime(staged->animation()->totalDuration());
  EXPECT_EQ(staged->shownOpacity(), 1);

  VornFoundation::setReduceMotionProvider([] { return true; });
  staged->setTransition(EditorEntryTransition::staged(false));
  EXPECT_EQ(staged->animation()->totalDuration(), 10);
  VornFoundation::setReduceMotionProvider({});
}

}  // namespace
}  // namespace vorn
