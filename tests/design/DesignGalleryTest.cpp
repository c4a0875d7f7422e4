#include "gallery/DesignGallery.h"
#include "oracle/GalleryOracle.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vorn::DesignGallery {
namespace {

// What every entry shows (its size, named widgets and texts) and pictures of the states that matter, beside this
// file's gallery (GalleryOracle.h says how to update them). The application's own views (appgallery/) are not
// linked here; vorn_app_gallery_tests checks them against their own references.
const QString kReferenceFolder = QStringLiteral(VORN_GALLERY_REFERENCE_DIR);

// The download bar's "adding" holds only while the pack's archive is being taken apart.
const QSet<QString> kPassingPhaseEntries{QStringLiteral("library.downloadBar--adding.png")};

TEST(DesignGallery, EveryEntryRendersSizedNotBlankAndUniquelyNamed) {
  const SettledEffects settled;
  QSet<QString> names;
  checkEntries(entries(), {kReferenceFolder, kPassingPhaseEntries, 20}, names);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-action-primary-regular--hovered.png")));
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-palette-sheet--sheet.png")));
  EXPECT_TRUE(names.contains(QStringLiteral("vorn-foundation-type-sheet--sheet.png")));
}

}  // namespace
}  // namespace vorn::DesignGallery
