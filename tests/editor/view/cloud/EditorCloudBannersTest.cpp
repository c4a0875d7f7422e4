/*
 * Checks that the editor view shows a banner for each cloud notice held in its state, in a fixed
 * order under the toolbar, and drops it on dismissal. Notices are set on the state's cloud link
 * and the view's accessors give the current banner or null. Dismissing goes the other way, from
 * the banner's button back to the state.
 */
#include "cloud/views/CloudNoticeBanner.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorCloudLink.h"
#include "support/TestUuid.h"
#include "view/EditorViewFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class EditorCloudBannersTest : public test::EditorViewFixture {
 protected:
  static void click(QWidget* banner, const char* identifier) {
    // Looks the button up by object name. A failed assertion leaves only this helper, not the
    // calling test.
    auto* button = banner->findChild<VornFoundation::ActionButton*>(QString::fromLatin1(identifier));
    ASSERT_NE(button, nullptr) << identifier;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
};

TEST_F(EditorCloudBannersTest, NoticesShowTheirBannersUnderTheToolbarUntilDismissed) {
  std::unique_ptr<EditorView> view = open();
  EditorState* state = view->state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(view->cloudDetachBanner(), nullptr);
  EXPECT_EQ(view->cloudForkBanner(), nullptr);

  state->cloudLink().setCloudDetachNotice(CloudDetachNotice::removedElsewhere(QStringLiteral("Sample")));
  state->cloudLink().setCloudForkNotice(CloudForkNotice::separateCopy(QStringLiteral("Sample (2)"), test::uuid(9)));
  CloudNoticeBanner* detach = view->cloudDetachBanner();
  CloudNoticeBanner* fork = view->cloudForkBanner();
  ASSERT_NE(detach, nullptr);
  ASSERT_NE(fork, nullptr);
  // Lets the pending layout run; until then the new banners have no meaningful geometry to
  // compare.
  QCoreApplication::processEvents();
  // Toolbar, then the banners, then the sections.
  const int toolbarBottom = view->toolbarHolder()->geometry().bottom();
  EXPECT_GT(detach->geometry().top(), toolbarBottom);
  EXPECT_GT(fork->geometry().top(), detach->geometry().top());
  EXPECT_LE(fork->geometry().bottom(), view->canvasSectionHolder()->parentWidget()->geometry().top());

  // An equal notice keeps the banner; a new one replaces it.
  state->cloudLink().setCloudDetachNotice(CloudDetachNotice::removedElsewhere(QStringLiteral(" Sample ")));
  // Spaces around the name do not make a notice different, so the same widget must stay.
  EXPECT_EQ(view->cloudDetachBanner(), detach);
  state->cloudLink().setCloudForkNotice(CloudForkNotice::separateCopy(QStringLiteral("Sample (3)"), test::uuid(10)));
  ASSERT_NE(view->cloudForkBanner(), nullptr);
  // The old pointer is only compared; its banner has been replaced and must not be used.
  EXPECT_NE(view->cloudForkBanner(), fork);
  EXPECT_TRUE(view->cloudForkBanner()->detail().contains(QStringLiteral("Sample (3)")));

  click(view->cloudDetachBanner(), "editor.cloud-detached.dismiss");
  EXPECT_FALSE(state->cloudLink().cloudDetachNotice());
  // No events are processed after the click, so the view must drop the banner as part of handling
  // it.
  EXPECT_EQ(view->cloudDetachBanner(), nullptr);
  click(view->cloudForkBanner(), "editor.cloud-forked.dismiss");
  EXPECT_FALSE(state->cloudLink().cloudForkNotice());
  EXPECT_EQ(view->cloudForkBanner(), nullptr);
}

}  // namespace
}  // namespace vorn
