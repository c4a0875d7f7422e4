#include "gallery/DesignGallery.h"
#include "oracle/GalleryOracle.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vorn::DesignGallery {
namespace {

// What the gallery's entries of the application's own views show, and pictures of the states that matter, beside
// their gallery files; rewritten as the design tests' are (GalleryOracle.h).
const QString kApplicationReferenceFolder = QStringLiteral(VORN_APP_GALLERY_REFERENCE_DIR);

// The entries the design tests cannot reach: the root view in its routes, entry stages and panels, the sign-in
// screen reached from a project, the entry canvas and the editor window as the application builds it.
TEST(ApplicationGallery, EveryEntryOfTheApplicationsViewsShowsWhatItsReferencesSay) {
  const SettledEffects settled;
  QList<Entry> application;
  for (const Entry& entry : entries()) {
    if (entry.showsApplication) application.append(entry);
  }
  ASSERT_FALSE(application.isEmpty());
  QSet<QString> names;
  checkEntries(application, {kApplicationReferenceFolder, {}, 8}, names);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(names.contains(QStringLiteral("root-view--editor.png")));
  EXPECT_TRUE(names.contains(QStringLiteral("root-view--sign-in.png")));
}

}  // namespace
}  // namespace vorn::DesignGallery
