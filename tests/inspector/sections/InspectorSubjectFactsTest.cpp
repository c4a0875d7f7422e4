/*
 * Checks the functions that turn clips, tracks, cards and assets into the texts and sets an
 * inspector shows. Three small builders supply modifiers, clips and tracks with fresh ids, and the
 * expectations find their subjects again through those ids. Coverage and adding run against a
 * TimelineState built from a filled Timeline, while the other tests hand over plain values and
 * compare what comes back. Where a test walks a table, each row is one case and the loop below it
 * rebuilds its input.
 */
#include "inspector/sections/InspectorSubjectFacts.h"
#include "support/ModelBuilders.h"

#include "editor/TimelineState.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/visual/BlurModifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

Modifier factsModifier(const char* kindID) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QString::fromLatin1(kindID);
  return modifier;
}

// Each call draws a new asset id, so two clips never share an asset. The rate lookup in the adding
// test relies on this to tell its clips apart.
Clip factsClip(CardKind mediaKind, QList<Modifier> modifiers = {}) {
  Clip clip = test::clipAt(0, 2).withAsset(QUuid::createUuid()).ofKind(ClipKind::media).showing(mediaKind);
  clip.modifiers = std::move(modifiers);
  return clip;
}

// Lays the clips end to end from zero, whatever start times they came with. The list is taken by
// value, so the caller's clips keep their old start times, but ids are copied unchanged and still
// find the clips in the track.
Track factsTrack(Track::TrackType type, QList<Clip> clips) {
  Track track = test::trackOf(type);
  double start = 0;
  for (Clip& clip : clips) {
    clip.startTime = start;
    start += clip.duration;
    track.clips.append(clip);
  }
  return track;
}

TEST(InspectorSubjectFacts, AssetFrameRateTakesOnlyAWholeNumberText) {
  const struct {
    std::optional<QString> stored;
    std::optional<double> rate;
  } rows[] = {
      {QStringLiteral("29.97"), 29.97},
      {QStringLiteral("24"), 24.0},
      {QStringLiteral(" 29.97"), std::nullopt},
      {QStringLiteral("29.97 "), std::nullopt},
      {QStringLiteral("29.97fps"), std::nullopt},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    Asset asset;
    // The key is written only for rows that hold a text, so the last row covers a missing key and
    // the row before it a key with a default-constructed string.
    if (row.stored) asset.metadata.insert(QStringLiteral("fps"), *row.stored);
    EXPECT_EQ(InspectorSubjectFacts::assetFrameRate(asset), row.rate) << row.stored.value_or("absent").toStdString();
  }
  // Having no asset at all gives the same answer as an asset without a usable rate.
  EXPECT_EQ(InspectorSubjectFacts::assetFrameRate(std::nullopt), std::nullopt);
}

TEST(InspectorSubjectFacts, CoverageSplitsSharedFromMixedKinds) {
  // More than one test makes this call, so in a single run it has to tolerate being repeated.
  ModifierRegistry::registerBuiltIns();
  // {Blur, Film Grain} and {Film Grain, Adjust}: Film Grain is shared, Blur and Adjust mixed.
  const Clip first = factsClip(CardKind::video, {factsModifier("filter.blur"), factsModifier("filter.filmGrain")});
  const Clip second =
      factsClip(CardKind::video, {factsModifier("filter.filmGrain"), factsModifier("image.brightnessContrast")});
  const Clip sound = factsClip(CardKind::audio);
  Timeline timeline;
  timeline.tracks = {factsTrack(Track::TrackType::video, {first, second}),
                     factsTrack(Track::TrackType::audio, {sound})};
  TimelineState state(timeline);

  // The third id belongs to no clip. It has to be skipped: counted as a clip without modifiers, it
  // would empty the shared set.
  const auto sameKind = InspectorSubjectFacts::multiClipCoverage(state, {first.id, second.id, QUuid::createUuid()});
  EXPECT_EQ(sameKind.kind, InspectorKind::video);
  EXPECT_EQ(sameKind.shared, QSet<QString>{QStringLiteral("filter.filmGrain")});
  // Present is the union over the clips found, shared their intersection. The mixed kinds are what
  // remains of present once shared is taken out.
  EXPECT_EQ(sameKind.present, (QSet<QString>{QStringLiteral("filter.blur"), QStringLiteral("filter.filmGrain"),
                                             QStringLiteral("image.brightnessContrast")}));
  EXPECT_EQ(sameKind.sharedNames, QStringList{QStringLiteral("Film Grain")});
  // Names come out in alphabetical order, not clip order: Blur is met first, on the first clip,
  // yet Adjust leads.
  EXPECT_EQ(sameKind.mixedNames, (QStringList{QStringLiteral("Adjust"), QStringLiteral("Blur")}));

  // Video with audio has no common inspector kind and falls back to generic. The sound clip holds
  // no modifiers, so nothing can be shared either.
  const auto differentKinds = InspectorSubjectFacts::multiClipCoverage(state, {first.id, sound.id});
  EXPECT_EQ(differentKinds.kind, InspectorKind::generic);
  EXPECT_TRUE(differentKinds.shared.isEmpty());
  // An empty selection is generic as well.
  EXPECT_EQ(InspectorSubjectFacts::multiClipCoverage(state, {}).kind, InspectorKind::generic);
}

TEST(InspectorSubjectFacts, AddingToAllSkipsClipsHoldingASingleInstanceKind) {
  ModifierRegistry::registerBuiltIns();
  const Clip holding = factsClip(CardKind::video, {factsModifier("video.fps")});
  const Clip plain = factsClip(CardKind::video);
  const Clip other = factsClip(CardKind::video);
  Timeline timeline;
  timeline.tracks = {factsTrack(Track::TrackType::video, {holding, plain, other})};
  TimelineState state(timeline);
  int undoSteps = 0;
  // Counts the mutations the state announces. Returning true lets each one go ahead.
  state.onWillMutate = [&] {
    ++undoSteps;
    return true;
  };
  // Only the plain clip has a known rate. The other clip gets nullopt, which leads to the default
  // parameters checked further down.
  const auto rates = [&](const QUuid& assetID) -> std::optional<double> {
    if (assetID == plain.assetID) return 23.976;
    return std::nullopt;
  };

  // The result lists the ids of the new modifiers, not of the clips, and has no entry for a
  // skipped clip. Three clips go in and two ids come out, with the first belonging to the plain
  // clip.
  const QList<QUuid> added = InspectorSubjectFacts::addModifierToAll(state, FPSChangeModifier::shared(),
                                                                     {holding.id, plain.id, other.id}, rates);
  ASSERT_EQ(added.size(), 2);
  EXPECT_NE(added[0], added[1]);
  // Each clip that gains a modifier is its own mutation, and the skipped clip causes none.
  EXPECT_EQ(undoSteps, 2);
  EXPECT_EQ(state.findClip(holding.id)->clip.modifiers.size(), 1);
  // A copy: the clip found is a value that ends with this statement.
  const Modifier retimed = state.findClip(plain.id)->clip.modifiers.last();
  EXPECT_EQ(retimed.id, added[0]);
  // A known rate fills both keys with the same number, so the modifier starts out with target
  // equal to source.
  EXPECT_EQ(retimed.parameters.value(QStringLiteral("originalFps"))->doubleValue(), 23.976);
  EXPECT_EQ(retimed.parameters.value(QStringLiteral("fps"))->doubleValue(), 23.976);
  EXPECT_EQ(state.findClip(other.id)->clip.modifiers.last().parameters,
            FPSChangeModifier::shared().defaultParameters());

  // A blur on a clip with a known rate gains no frame-rate keys.
  InspectorSubjectFacts::addModifierToAll(state, BlurModifier::shared(), {plain.id}, rates);
  // The plain clip now holds the frame-rate modifier and then the blur, so the last entry is the
  // blur.
  EXPECT_EQ(state.findClip(plain.id)->clip.modifiers.last().parameters, BlurModifier::shared().defaultParameters());
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The format is chosen from the unrounded seconds: 59.96 is below 60, stays in the seconds form
// and is then rounded to 60.0s. From 60 on, minutes are not folded into hours, so 3725 is 62 * 60
// + 5 and reads 62:05. Negative and NaN input both read as zero.
TEST(InspectorSubjectFacts, DurationTextsSwitchToMinutesAtSixtyWholeSeconds) {
  const struct {
    double seconds;
    const char* text;
  } rows[] = {{12.34, "12.3s"}, {59.96, "60.0s"}, {60, "1:00"},          {65, "1:05"},
              {3725, "62:05"},  {-3, "0.0s"},     {std::nan(""), "0.0s"}};
  for (const auto& row : rows) {
    EXPECT_EQ(InspectorSubjectFacts::summaryDurationText(row.seconds), QString::fromUtf8(row.text)) << row.seconds;
  }
}

TEST(InspectorSubjectFacts, SelectionFactsNameOneKindAndOneDuration) {
  // Starts from a video clip and overwrites the kind, media kind and duration, so a row can
  // describe a clip that has no media kind.
  const auto clipOf = [](std::optional<CardKind> mediaKind, double duration, ClipKind kind = ClipKind::media) {
    Clip clip = factsClip(CardKind::video);
    clip.mediaKind = mediaKind;
    clip.kind = kind;
    clip.duration = duration;
    return clip;
  };
  // Durations are compared with a tolerance, not by their text: a gap of 0.00005 counts as equal
  // and 0.0002 as mixed, although both values would print as 4.0s. One clip without a media kind
  // beside a video makes the media mixed, while a selection where both lack one reads Clip.
  const struct {
    const char* name;
    QList<Clip> clips;
    bool vanished;
    const char* media;
    const char* duration;
  } rows[] = {
      {"nearly equal", {clipOf(CardKind::video, 4.0), clipOf(CardKind::video, 4.00005)}, false, "Video", "4.0s"},
      {"apart", {clipOf(CardKind::video, 4.0), clipOf(CardKind::video, 4.0002)}, false, "Video", "Mixed"},
      {"adjustment",
       {clipOf(CardKind::video, 2), clipOf(std::nullopt, 2, ClipKind::adjustment)},
       false,
       "Mixed",
       "2.0s"},
      {"no media kind",
       {clipOf(std::nullopt, 3, ClipKind::text), clipOf(std::nullopt, 3, ClipKind::text)},
       false,
       "Clip",
       "3.0s"},
      {"vanished", {clipOf(CardKind::video, 2)}, true, "Mixed", "--"},
  };
  for (const auto& row : rows) {
    Timeline timeline;
    QList<QUuid> ids;
    if (row.vanished) {
      // This id is looked up in an empty timeline, so no clip is found and both facts must still
      // be returned with their fallback texts.
      ids << QUuid::createUuid();
    } else {
      timeline.tracks = {factsTrack(Track::TrackType::video, row.clips)};
      for (const Clip& clip : row.clips) ids << clip.id;
    }
    const auto facts = InspectorSubjectFacts::selectionFacts(timeline, ids);
    // Stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(facts.size(), 2) << row.name;
    EXPECT_EQ(facts[0].label, QStringLiteral("Media"));
    EXPECT_EQ(facts[0].value, QString::fromUtf8(row.media)) << row.name;
    EXPECT_EQ(facts[1].label, QStringLiteral("Duration"));
    EXPECT_EQ(facts[1].value, QString::fromUtf8(row.duration)) << row.name;
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(InspectorSubjectFacts, OnlyVideoLanesLetTransitionsTakeOverFades) {
  const Clip a = factsClip(CardKind::video);
  const Clip b = factsClip(CardKind::video);
  const Clip c = factsClip(CardKind::video);
  // The first expected value concerns the clip's start and the second its end. The transition runs
  // from a to b, so a loses the fade at its end and b the one at its start. Clip c touches b
  // without a transition and keeps both. On an audio lane the same transition suppresses nothing.
  const struct {
    Track::TrackType type;
    QUuid clip;
    InspectorSubjectFacts::FadeSuppression expected;
  } rows[] = {
      {Track::TrackType::video, a.id, {false, true}},  {Track::TrackType::video, b.id, {true, false}},
      {Track::TrackType::video, c.id, {false, false}}, {Track::TrackType::audio, a.id, {false, false}},
      {Track::TrackType::audio, b.id, {false, false}},
  };
  for (const auto& row : rows) {
    // a and b meet with a transition; b and c meet without one.
    Track track = factsTrack(row.type, {a, b, c});
    TimelineTransition transition;
    transition.id = QUuid::createUuid();
    transition.fromClipID = a.id;
    transition.toClipID = b.id;
    transition.duration = 0.5;
    track.transitions.append(transition);
    EXPECT_EQ(InspectorSubjectFacts::fadeSuppression(track, row.clip), row.expected);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(InspectorSubjectFacts, CardSourceFactsFollowTheCardAndItsAsset) {
  // Extension and resolution stay absent unless a row passes them, and an empty pair of braces
  // also means absent.
  const auto cardOf = [](CardKind kind, const char* label, std::optional<QString> extension = std::nullopt,
                         std::optional<QString> resolution = std::nullopt) {
    CanvasCard card;
    card.kind = kind;
    card.label = QString::fromUtf8(label);
    card.metadata.resourceExtension = extension;
    card.metadata.resolution = resolution;
    return card;
  };
  Asset beach;
  beach.name = QStringLiteral("beach.mov");
  beach.url = QUrl::fromLocalFile(QStringLiteral("/media/beach.mov"));
  beach.createdAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
  // The later assets are copies of beach, so each keeps its creation date and differs only in the
  // fields set here.
  Asset music = beach;
  music.name = QStringLiteral("Theme");
  music.url = QUrl::fromLocalFile(QStringLiteral("/media/theme.m4a"));
  music.duration = 185;
  // With a width of zero the asset's size is not usable, even though the height is set. The row
  // using it expects the card's own resolution, trimmed of its spaces.
  Asset wideless = beach;
  wideless.width = 0;
  wideless.height = 720;
  Asset timedImage = beach;
  timedImage.duration = 3;

  // Gives nullopt when no fact carries the label, so a row can demand that a fact is left out and
  // not merely blank.
  const auto valueOf = [](const QList<InspectorSubjectFacts::SummaryFact>& facts,
                          const char* label) -> std::optional<QString> {
    for (const auto& fact : facts) {
      if (fact.label == QString::fromUtf8(label)) return fact.value;
    }
    return std::nullopt;
  };
  // Source is dropped when label and asset name differ only in case and outer spaces, as
  // "Beach.MOV " and beach.mov do. Format takes the card's extension, then the one in the asset's
  // URL, then the name of the card kind. Duration appears for music, where 185 seconds is 3 * 60 +
  // 5 and reads 3:05, but not for an image, even if its asset has one.
  const struct {
    const char* name;
    CanvasCard card;
    std::optional<Asset> asset;
    const char* label;
    std::optional<QString> value;
  } rows[] = {
      {"label equal to the name", cardOf(CardKind::video, "Beach.MOV "), beach, "Source", std::nullopt},
      {"label apart from the name", cardOf(CardKind::video, "Intro"), beach, "Source", QStringLiteral("beach.mov")},
      {"metadata extension first", cardOf(CardKind::video, "Intro", QStringLiteral("mp4")), beach, "Format",
       QStringLiteral("MP4")},
      {"blank extension, then the URL", cardOf(CardKind::video, "Intro", QStringLiteral(" ")), beach, "Format",
       QStringLiteral("MOV")},
      {"image without asset", cardOf(CardKind::image, "Sunset"), std::nullopt, "Format", QStringLiteral("Image")},
      {"sticky note", cardOf(CardKind::stickyNote, "Remember"), std::nullopt, "Format", QStringLiteral("Sticky Note")},
      {"metadata resolution", cardOf(CardKind::image, "A", {}, QStringLiteral(" 1024x1024 ")), std::nullopt,
       "Resolution", QStringLiteral("1024x1024")},
      {"asset without width", cardOf(CardKind::image, "A", {}, QStringLiteral(" 1024x1024 ")), wideless, "Resolution",
       QStringLiteral("1024x1024")},
      {"timed image", cardOf(CardKind::image, "A"), timedImage, "Duration", std::nullopt},
      {"music", cardOf(CardKind::music, "A"), music, "Duration", QStringLiteral("3:05")},
      {"no asset, no date", cardOf(CardKind::image, "A"), std::nullopt, "Created", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(valueOf(InspectorSubjectFacts::cardSourceFacts(row.card, row.asset), row.label), row.value) << row.name;
  }
  // Checks only that the fact is present, not how the date is worded.
  EXPECT_TRUE(valueOf(InspectorSubjectFacts::cardSourceFacts(cardOf(CardKind::video, "A"), beach), "Created"));
}

}  // namespace
}  // namespace vorn
