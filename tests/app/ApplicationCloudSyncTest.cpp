#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ApplicationCloudSyncTest = test::ApplicationEditorFixture;

CloudSyncStatusView* cloudGlyph(EditorView* view) {
  return view->toolbar()->findChild<CloudSyncStatusView*>(QStringLiteral("editor.toolbar.cloud"));
}

// A person with an account opens a project that lives only on this computer: the toolbar's cloud glyph offers the
// move, and clicking it brings up the application's move-to-cloud dialog for this project. Signed out, the glyph
// is not there.
TEST_F(ApplicationCloudSyncTest, TheCloudGlyphOffersTheMoveOnceSignedIn) {
  ASSERT_NE(open(project(QStringLiteral("Harbour"), {Track::TrackType::video})), nullptr);
  CloudSyncStatusView* glyph = cloudGlyph(view);
  ASSERT_NE(glyph, nullptr);
  EXPECT_FALSE(glyph->isVisible());

  AppState* state = app->appState();
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("editor@example.com");
  state->setCurrentUser(user);
  ASSERT_TRUE(glyph->isVisible());
  EXPECT_EQ(glyph->toolTip(), QStringLiteral("Move to Cloud"));
  EXPECT_EQ(glyph->accessibleName(), QStringLiteral("Cloud sync"));
  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_TRUE(state->moveToCloudRequest());
  EXPECT_EQ(state->moveToCloudRequest()->stub.id, editor()->project().id);
  EXPECT_FALSE(glyph->isOverlayPresented());
}

// This computer's work was saved as a separate copy: a banner under the toolbar says so, and Show Copy takes the
// person back to the project list, where the copy is.
TEST_F(ApplicationCloudSyncTest, AForkNoticeShowsItsBannerAndShowCopyGoesToTheProjectList) {
  ASSERT_NE(open(project(QStringLiteral("Harbour"), {Track::TrackType::video})), nullptr);
  editor()->setCloudForkNotice(CloudForkNotice::separateCopy(QStringLiteral("Harbour (2)"), QUuid::createUuid()));
  CloudNoticeBanner* banner = view->cloudForkBanner();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }, 2000));
  const QRect toolbar(view->toolbar()->mapTo(view, QPoint()), view->toolbar()->size());
  const QRect shown(banner->mapTo(view, QPoint()), banner->size());
  EXPECT_GE(shown.top(), toolbar.bottom());
  EXPECT_LT(shown.top(), toolbar.bottom() + 40);
  EXPECT_TRUE(banner->shownDetail().startsWith(QStringLiteral("Another computer had already changed")));

  auto* showCopy = banner->findChild<VornFoundation::ActionButton*>(QStringLiteral("editor.cloud-forked.show-copy"));
  ASSERT_NE(showCopy, nullptr);
  QTest::mouseClick(showCopy, Qt::LeftButton, {}, showCopy->rect().center());
  EXPECT_EQ(app->appState()->route().kind(), AppRoute::Case::projectList);
}

}  // namespace
}  // namespace vorn
