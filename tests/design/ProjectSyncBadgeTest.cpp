/*
 * Pins down the values behind a project's cloud badge and its card tone. Badges are compared by
 * state and by transfer progress, and a table maps each state to its glyph name, size and colour.
 * The tone test checks the fixed order of the tones and the two-stop gradient derived from each.
 */
#include "design/editor/ProjectSyncBadge.h"
#include "design/tokens/Palette.h"

#include <gtest/gtest.h>

namespace vorn::VornFoundation::Editor {
namespace {

TEST(ProjectSyncBadge, EqualityComparesTheTransferProgress) {
  EXPECT_EQ(ProjectSyncBadge::syncing(0.5), ProjectSyncBadge::syncing(0.5));
  EXPECT_NE(ProjectSyncBadge::syncing(0.5), ProjectSyncBadge::downloading(0.5));
  EXPECT_NE(ProjectSyncBadge::syncing(0.5), ProjectSyncBadge::syncing(0.6));
  EXPECT_EQ(ProjectSyncBadge::failed(), ProjectSyncBadge::failed());
  // Both states show the same glyph in the table below, yet they have to stay distinct values.
  EXPECT_NE(ProjectSyncBadge::failed(), ProjectSyncBadge::downloadFailed());
}

TEST(ProjectSyncBadge, GlyphPerState) {
  using Glyph = ProjectSyncBadge::Glyph;
  const struct {
    ProjectSyncBadge badge;
    // Empty for the two transfer states, which carry a progress and have no glyph.
    std::optional<Glyph> glyph;
  } cases[] = {
      {ProjectSyncBadge::syncing(0.3), std::nullopt},
      {ProjectSyncBadge::downloading(0.3), std::nullopt},
      {ProjectSyncBadge::local(), Glyph{"desktopcomputer", 12, Palette::textFaint()}},
      {ProjectSyncBadge::synced(), Glyph{"icloud.fill", 14, Palette::textTertiary()}},
      {ProjectSyncBadge::offlinePending(), Glyph{"icloud.slash", 14, Palette::textTertiary()}},
      {ProjectSyncBadge::overQuota(), Glyph{"xmark.icloud", 14, Palette::warning()}},
      {ProjectSyncBadge::failed(), Glyph{"exclamationmark.icloud", 14, Palette::danger()}},
      {ProjectSyncBadge::notDownloaded(), Glyph{"icloud", 14, Palette::textTertiary()}},
      {ProjectSyncBadge::downloadFailed(), Glyph{"exclamationmark.icloud", 14, Palette::danger()}},
  };
  for (const auto& c : cases) {
    // The kind is printed as a number to tell which table row failed.
    EXPECT_EQ(c.badge.glyph(), c.glyph) << int(c.badge.kind());
  }
}

TEST(ProjectTone, ListsTonesInOrderWithTheirGradients) {
  const QVector<ProjectTone> expected{ProjectTone::Vorn,  ProjectTone::Oak,   ProjectTone::Ember,
                                      ProjectTone::Smoke, ProjectTone::Grove, ProjectTone::Amber};
  EXPECT_EQ(allProjectTones(), expected);

  // Matched to `expected` by index, so a reordered tone needs its colour moved along with it.
  const QColor colors[] = {Palette::accent(),       Palette::info(),   Palette::accentDeep(),
                           Palette::textTertiary(), Palette::violet(), Palette::orange()};
  for (int i = 0; i < expected.size(); ++i) {
    const QLinearGradient gradient = projectToneGradient(expected[i], QRectF(10, 20, 100, 50));
    EXPECT_EQ(gradient.start(), QPointF(10, 20));
    // The gradient runs from corner to corner: 10 + 100 and 20 + 50 give (110, 70).
    EXPECT_EQ(gradient.finalStop(), QPointF(110, 70));
    ASSERT_EQ(gradient.stops().size(), 2);
    EXPECT_EQ(gradient.stops()[0].second, Palette::withOpacity(colors[i], 0.55)) << i;
    EXPECT_EQ(gradient.stops()[1].second, Palette::withOpacity(colors[i], 0.18)) << i;
  }
}

}  // namespace
}  // namespace vorn::VornFoundation::Editor
