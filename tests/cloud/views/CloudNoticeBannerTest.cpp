/*
 * Checks the two cloud notices and the banner that shows them. A notice is a plain value with a
 * title and a detail sentence built from a project name; a fork notice also has the id of the
 * copy. The banner takes a notice with one closure per button, and its object names and buttons
 * depend on which kind it was given. The layout tests show the banner first, because positions,
 * widths and the shortened detail mean something only once it is laid out.
 */
#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudForkNotice.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "design/controls/ActionButton.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Two ids that differ in the last byte alone, so notices with equal texts can still be told apart.
const QUuid kBannerForkA = QUuid::fromString(QStringLiteral("f0f0f0f0-0000-4000-8000-0000000000aa"));
const QUuid kBannerForkB = QUuid::fromString(QStringLiteral("f0f0f0f0-0000-4000-8000-0000000000bb"));

TEST(CloudNotices, DetachNamesAreTrimmedForkNamesAreNot) {
  const QString generic = QStringLiteral(
      "This project was removed from the cloud on another device. Your copy on this computer is untouched.");
  struct Case {
    QString name;
    QString detail;
  };
  // Trimming touches the ends alone: the double space inside "Two  words" stays. A name that is
  // empty, or is nothing but white space, falls back to the sentence without a name.
  const QList<Case> cases = {
      {QStringLiteral("  Harbour at dusk \n"),
       QStringLiteral(
           "\u201CHarbour at dusk\u201D was removed from the cloud on another device. Your copy on this computer "
           "is untouched.")},
      {QStringLiteral("Two  words"),
       QStringLiteral(
           "\u201CTwo  words\u201D was removed from the cloud on another device. Your copy on this computer is "
           "untouched.")},
      {QString(), generic},
      {QStringLiteral(" \n\t "), generic},
  };
  for (const Case& c : cases) {
    const CloudDetachNotice notice = CloudDetachNotice::removedElsewhere(c.name);
    EXPECT_EQ(notice.title, QStringLiteral("Removed from Cloud"));
    EXPECT_EQ(notice.detail, c.detail);
  }
  // The two leading spaces stay inside the quotation marks, since this name must match the copy's
  // name exactly.
  EXPECT_EQ(CloudForkNotice::separateCopy(QStringLiteral("  Cut (2)"), kBannerForkA).detail,
            QStringLiteral(
                "Another computer had already changed the cloud copy, so this computer's version is now \u201C  Cut "
                "(2)\u201D. This project matches the cloud copy; nothing was lost."));
  // Equal texts are equal notices; a fork notice also carries its copy's id.
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("A")),
            CloudDetachNotice::removedElsewhere(QStringLiteral(" A ")));
  EXPECT_NE(CloudForkNotice::separateCopy(QStringLiteral("A"), kBannerForkA),
            CloudForkNotice::separateCopy(QStringLiteral("A"), kBannerForkB));
  EXPECT_EQ(CloudForkNotice::separateCopy(QStringLiteral("A"), kBannerForkA),
            CloudForkNotice::separateCopy(QStringLiteral("A"), kBannerForkA));
}

// Returns null when the banner has no such button, which the tests use to show that a button is
// absent.
VornFoundation::ActionButton* bannerButton(QWidget* banner, const char* identifier) {
  return banner->findChild<VornFoundation::ActionButton*>(QString::fromLatin1(identifier));
}

TEST(CloudNoticeBanner, ButtonsRunTheirClosureOnceAndTheLabelJoinsTitleAndDetail) {
  int dismissed = 0;
  int shown = 0;
  const CloudForkNotice fork = CloudForkNotice::separateCopy(QStringLiteral("Cut (2)"), kBannerForkA);
  CloudNoticeBanner banner(
      fork, [&shown] { ++shown; }, [&dismissed] { ++dismissed; });
  // Wide enough for the whole sentence, which the shownDetail() comparison below depends on.
  banner.resize(1200, banner.sizeHint().height());
  banner.show();
  // Waits until the window is on screen, so the buttons have their final places before they are
  // compared and clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  EXPECT_EQ(banner.objectName(), QStringLiteral("editor.cloud-forked-banner"));
  EXPECT_EQ(banner.accessibleName(), fork.title + QStringLiteral(". ") + fork.detail);
  EXPECT_EQ(banner.shownDetail(), fork.detail);
  auto* show = bannerButton(&banner, "editor.cloud-forked.show-copy");
  auto* dismiss = bannerButton(&banner, "editor.cloud-forked.dismiss");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(show->options().role, VornFoundation::ActionButtonRole::primary);
  EXPECT_LT(show->x(), dismiss->x());
  QTest::mouseClick(show, Qt::LeftButton, {}, show->rect().center());
  // Showing the copy does not dismiss the banner as well; each closure is run by its own button.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(dismissed, 0);
  QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
  EXPECT_EQ(dismissed, 1);

  const CloudDetachNotice detach = CloudDetachNotice::removedElsewhere(QStringLiteral("Harbour"));
  // Never shown: names and buttons exist as soon as the banner is built. A detach notice has no
  // copy to show, so it takes one closure and gets no such button.
  CloudNoticeBanner detached(detach, [&dismissed] { ++dismissed; });
  EXPECT_EQ(detached.objectName(), QStringLiteral("editor.cloud-detached-banner"));
  EXPECT_EQ(detached.accessibleName(), QStringLiteral("Removed from Cloud. ") + detach.detail);
  EXPECT_NE(bannerButton(&detached, "editor.cloud-detached.dismiss"), nullptr);
  EXPECT_EQ(bannerButton(&detached, "editor.cloud-forked.show-copy"), nullptr);
}

TEST(CloudNoticeBanner, ANarrowBannerCutsOnlyTheDetail) {
  const CloudDetachNotice notice = CloudDetachNotice::removedElsewhere(QStringLiteral("Harbour at dusk"));
  CloudNoticeBanner banner(notice, [] {});
  banner.resize(360, banner.sizeHint().height());
  banner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  // The detail is cut with the single character U+2026, and its text is shorter than the notice's.
  EXPECT_TRUE(banner.shownDetail().endsWith(QChar(0x2026)));
  EXPECT_LT(banner.shownDetail().size(), notice.detail.size());
  // The title and the button keep their full size.
  EXPECT_EQ(banner.titleLabel()->text(), QStringLiteral("Removed from Cloud"));
  // At 360 pixels something has to give, and it must be the detail: title and button keep at least
  // the width they ask for.
  EXPECT_GE(banner.titleLabel()->width(), banner.titleLabel()->sizeHint().width());
  auto* dismiss = bannerButton(&banner, "editor.cloud-detached.dismiss");
  EXPECT_GE(dismiss->width(), dismiss->sizeHint().width());
  EXPECT_LE(dismiss->geometry().right(), banner.width());
  // Widened again, the whole detail comes back.
  banner.resize(1400, banner.height());
  // Lets pending layout events run, so the detail is read at its new width.
  QCoreApplication::processEvents();
  EXPECT_EQ(banner.shownDetail(), notice.detail);
}

}  // namespace
}  // namespace vorn
