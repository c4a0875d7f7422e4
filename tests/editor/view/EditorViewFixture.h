/*
 * Builds an editor view for tests on top of a temporary settings file, a manually driven scheduler
 * and plain widgets in place of the real pieces. The callbacks from services() and factories()
 * read and write the fixture's own fields, so a test sets a field to steer the view and reads
 * another to see what the view asked for. open() joins these into a shown view whose state already
 * exists. The callbacks capture the fixture by pointer, so a view must be gone before the fixture
 * is, as it is when a test body holds it in a local.
 */
#pragma once

#include "editor/EditorState.h"
#include "editor/view/EditorLeaseControl.h"
#include "editor/view/EditorView.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QLineEdit>
#include <QPromise>
#include <QSettings>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn::test {

// A lease whose acquisitions finish when the test says so.
class FakeLease : public EditorLeaseControl {
 public:
  std::optional<LeaseHolder> pendingCollision() const override { return collision; }
  void openReadOnlyFromCollision() override {
    // Cleared before the signal goes out, so a slot that calls pendingCollision() during the emit
    // already finds none.
    collision.reset();
    Q_EMIT pendingCollisionChanged();
  }
  QFuture<void> takeBackEditLease() override { return start(); }
  QFuture<void> takeOverEditLease() override { return start(); }

  // Completes the acquisitions handed out since the last call. The acquisitions counter is left
  // alone, so a test can still check the total afterwards.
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
    // Started but not finished, so the caller sees an acquisition under way. The vector has to
    // keep the promise alive: a QPromise destroyed before finish() cancels its future.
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
    project.id = uuid(1);
    project.name = QStringLiteral("Sample");
  }
  // What a test left held on the manual scheduler (a background job, the closing save of a view that went as the
  // test ended) runs before the scheduler goes: a held job keeps the editor's saver alive, and the saver the
  // scheduler, so neither would ever be freed.
  void TearDown() override {
    scheduler->holdBackground = false;
    scheduler->runBackground();
    scheduler->settle();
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
      // With two editors open the later one has taken over this pointer, so the earlier one
      // closing must not clear it.
      if (active == &state) active = nullptr;
    };
    result.hasPaidPlan = [this] { return paidPlan; };
    result.canSubmitFeedback = [this] { return mayFeedback; };
    result.feedbackRequested = [this] { return feedbackRequested; };
    result.resetFeedbackRequest = [this] { feedbackRequested = false; };
    result.openPlansDialog = [this](const std::optional<EditorGenerationGate>& creditPacks) {
      plansOpenedFor.push_back(creditPacks);
      // A new opening replaces the fixture's hold on the previous promise. If nothing else holds
      // that one and it was unfinished, its future is cancelled.
      plansPromise = std::make_shared<QPromise<void>>();
      plansPromise->start();
      return plansPromise->future();
    };
    result.isPlansDialogOpen = [this] { return plansOpen; };
    result.effectsIntensity = [this] { return effectsIntensity; };
    result.makeLeaseControl = [this](EditorState&) -> std::unique_ptr<EditorLeaseControl> {
      auto made = std::make_unique<FakeLease>();
      // A borrowed pointer: the returned unique_ptr owns the lease, so this dangles once the owner
      // lets go, and a second view overwrites it with its own lease.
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
      // Gives keyboard tests a real text field inside the canvas section.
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
    // Makes the state now instead of waiting for the event loop, so callers can use state() and
    // the sections straight away.
    view->ensureEditorState();
    return view;
  }

  // Declared before the settings so that it is destroyed after them: QSettings may still write its
  // file when it goes, and the directory must exist then.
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
  double effectsIntensity = 1;
  std::vector<std::optional<EditorGenerationGate>> plansOpenedFor;
  std::shared_ptr<QPromise<void>> plansPromise;
  FakeLease* lease = nullptr;
  double offeredExportSeconds = 0;
  std::function<void()> chooseAgain;
};

}  // namespace vorn::test
