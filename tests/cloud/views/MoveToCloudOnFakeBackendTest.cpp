#include "../CloudProjectsServiceFixture.h"
#include "cloud/ProjectListState.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "support/Waits.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QUuid kFakeBackendMove = QUuid::fromString(QStringLiteral("7b7b7b7b-2222-4222-8222-222222222222"));

// The dialog over the live service and the fake back end: the size it measures from the bundle itself, and a move
// that succeeds end to end.
TEST(MoveToCloudDialogOnFakeBackend, MeasuresTheBundleAndReportsASuccessfulMoveOnce) {
  test::CloudProjectsServiceFixture f;
  f.cloud().setStorageLimitBytes(1000LL * 1000 * 1000);
  const ProjectStub stub = f.stubOf(f.makeBundle(QStringLiteral("Harbour"), kFakeBackendMove, 2500));

  int reloads = 0;
  ProjectListState::Actions actions;
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.listProjects = [&reloads](ProjectListState::Listed listed) {
    ++reloads;
    listed({});
  };
  ProjectListState listState(actions, nullptr);
  listState.recordCloudPushFailure(kFakeBackendMove);

  QWidget window;
  window.resize(600, 400);
  QList<MoveToCloudOutcome> outcomes;
  int dismissals = 0;
  MoveToCloudDialogOptions options;
  options.stub = stub;
  options.cloudProjects = &f.cloud();
  options.listState = &listState;
  options.onDismiss = [&dismissals] { ++dismissals; };
  options.onFinished = [&outcomes](MoveToCloudOutcome outcome) { outcomes.append(outcome); };
  auto* dialog = new MoveToCloudDialog(std::move(options), &window);
  window.show();

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->projectSizeBytes().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(*dialog->projectSizeBytes(), 2500);
  dialog->confirm();
  EXPECT_FALSE(listState.cloudPushFailureIDs().contains(kFakeBackendMove));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty() && reloads > 0; }, test::kHangMilliseconds));
  EXPECT_EQ(outcomes, QList<MoveToCloudOutcome>{MoveToCloudOutcome::succeeded()});
  EXPECT_FALSE(listState.cloudPushFailureIDs().contains(kFakeBackendMove));
  // The service was listed again after the move: the new project and its bytes are in.
  bool listed = false;
  for (const CloudProjectDTO& project : f.cloud().remoteProjects()) listed = listed || project.id == kFakeBackendMove;
  EXPECT_TRUE(listed);
  // The real timer closes the dialog a fifth of a second after confirming.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dismissals == 1; }, test::kHangMilliseconds));
  delete dialog;
}

}  // namespace
}  // namespace vorn
