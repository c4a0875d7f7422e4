/*
 * Checks how a clip or track gets its accent colour and how an accent becomes the set of colours
 * its face is drawn with. The first test pins the order in which clip kind, media kind, asset type
 * and track type are consulted, the second the fixed, shared and derived sets, and the third the
 * hues made from ids. Blended colours are compared through a small tolerance, named ones exactly.
 */
#include "support/ModelBuilders.h"
#include "timeline/TimelineClipPalette.h"

#include "design/tokens/Palette.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace P = TimelineClipPalette;

// The null id makes two calls with the same arguments build the same clip, so an accent can depend
// on nothing but the kinds passed in.
Clip clipOf(ClipKind kind, std::optional<CardKind> mediaKind) {
  return test::clipAt(0, 0).withID(QUuid()).ofKind(kind).showing(mediaKind);
}

// The tolerance is about half of one 8-bit step (1 / 255), which lets rounding in the blend pass
// but not a visibly different colour.
bool close(const QColor& a, const QColor& b) {
  return std::abs(a.redF() - b.redF()) < 0.002 && std::abs(a.greenF() - b.greenF()) < 0.002 &&
         std::abs(a.blueF() - b.blueF()) < 0.002 && std::abs(a.alphaF() - b.alphaF()) < 0.002;
}

TEST(TimelineClipPalette, AccentRules) {
  using T = Track::TrackType;
  // The cases run from the strongest rule down. Being an adjustment beats the audio track, the
  // music kind and the asset type.
  EXPECT_EQ(P::clipAccent(T::audio, clipOf(ClipKind::adjustment, CardKind::music), Asset::AssetType::audio),
            P::adjustmentAccent());
  // The card's media kind beats both the track and the asset type.
  EXPECT_EQ(P::clipAccent(T::video, clipOf(ClipKind::media, CardKind::music), Asset::AssetType::video),
            P::musicAccent());
  EXPECT_EQ(P::clipAccent(T::video, clipOf(ClipKind::media, CardKind::stickyNote), std::nullopt),
            Palette::cardKindStickyNote());
  // Without a media kind the asset type decides, even when the track is of another type.
  EXPECT_EQ(P::clipAccent(T::audio, clipOf(ClipKind::media, std::nullopt), Asset::AssetType::image),
            P::imageAccent());
  EXPECT_EQ(P::clipAccent(T::text, clipOf(ClipKind::text, std::nullopt), std::nullopt), P::textAccent());
  EXPECT_EQ(P::trackAccent(T::audio, true), P::adjustmentAccent());
}

TEST(TimelineClipPalette, ColourSets) {
  EXPECT_EQ(P::colors(P::videoAccent()).fill, QColor(QStringLiteral("#30224F")));
  EXPECT_EQ(P::colors(P::textAccent()), P::colors(P::tealAccent()));
  // A caller's fallback replaces the set that the text and sticky note accents would otherwise
  // get. Five different colours make a swapped field show up.
  const TimelineClipColors fallback{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
  EXPECT_EQ(P::colors(P::textAccent(), fallback), fallback);
  EXPECT_EQ(P::colors(Palette::cardKindStickyNote(), fallback), fallback);
  // Derived sets: the neutral accent fills at 0.7, every other derived one at 0.66.
  EXPECT_TRUE(close(P::colors(P::neutralAccent()).fill, P::mix(Palette::backgroundDeep(), P::neutralAccent(), 0.7)));
  const QColor yellow = Palette::cardKindStickyNote();
  EXPECT_TRUE(close(P::colors(yellow).fill, P::mix(Palette::backgroundDeep(), yellow, 0.66)));
  // The weight is held between 0 and 1, so values beyond either end give the plain end colour and
  // do not overshoot.
  EXPECT_TRUE(close(P::mix(Qt::black, Qt::white, 1.5), QColor(Qt::white)));
  EXPECT_TRUE(close(P::mix(Qt::black, Qt::white, -1), QColor(Qt::black)));
}

TEST(TimelineClipPalette, IdentityHuesAvoidReds) {
  // The hash is taken modulo 360 as degrees. Those near red are moved: 0, 15 and 30 become 45
  // degrees (0.125), 330 and 359 become 300, and 327 lands at about 325.2. The others stay, and
  // 375 wraps to 15 and so also gives 0.125.
  const std::pair<quint32, double> cases[] = {
      {0, 0.125}, {15, 0.125}, {30, 0.125}, {330, 300.0 / 360}, {359, 300.0 / 360},
      {327, 0.903236914600551}, {326, 326.0 / 360}, {200, 200.0 / 360}, {360 + 15, 0.125},
  };
  for (const auto& [hash, hue] : cases) EXPECT_DOUBLE_EQ(P::identityHue(hash), hue) << hash;
  // A random id is enough here, since the same id must give the same colour and the saturation
  // does not depend on the id.
  const QUuid id = QUuid::createUuid();
  EXPECT_EQ(P::identityColor(id), P::identityColor(id));
  EXPECT_NEAR(P::identityColor(id).saturationF(), 0.62, 0.01);
}

}  // namespace
}  // namespace vorn
