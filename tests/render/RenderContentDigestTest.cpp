/*
 * Pins down the bytes and hashes by which render layers and single clips are told apart. The tests
 * take clips from the shared fixtures, encode them through RenderPlanInterpreter, and compare the
 * outcome with bytes written out by hand or with the digest of a slightly changed clip. The
 * written-out bytes fix the layout, while the pairwise checks fix which fields count and which do
 * not. The last test takes its layers from RenderPlanBuilder, so plan and encoding are checked
 * together.
 */
#include "render/plan/RenderPlanBuilder.h"
#include "render/plan/RenderPlanInterpreter.h"
#include "render/plan/SHA256Digest.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;

// The encoder appends to the array it is given, so each call starts with an empty one and returns
// the bytes of these layers alone.
QByteArray segmentBytes(const QList<RenderLayer>& layers, const QHash<QUuid, QString>& assets = {},
                        const QHash<QUuid, QString>& neighbours = {}) {
  QByteArray bytes;
  RenderPlanInterpreter::appendSegmentDigestBytes(layers, assets, neighbours, bytes);
  return bytes;
}

QString clipDigest(const Clip& clip) { return RenderPlanInterpreter::clipContentDigest(clip, std::nullopt); }

TEST(RenderContentDigestTest, HeaderAndEmptySegment) {
  // No layers still give the eight leading bytes that also open a clip's encoding below.
  EXPECT_EQ(segmentBytes({}), QByteArray::fromHex("5253454704000000"
                                                  "00000000"));
  // The standard SHA-256 results for empty input and for "abc" check the hash apart from the
  // encoding.
  EXPECT_EQ(RenderPlanInterpreter::sha256Hex({}),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_EQ(SHA256Digest::of("abc").hexString(),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(RenderContentDigestTest, ClipEncodingByteForByte) {
  Clip clip = makeClip(1, 1.0, 2.5);
  clip.name.clear();
  clip.sourceStartTime = 0.5;
  clip.modifiers = {test::makeModifier(9, QStringLiteral("k"))};
  // Set before "a" on purpose: the expected bytes list "a" first, so insertion order must not leak
  // through.
  clip.modifiers[0].parameters.setValue(QStringLiteral("b"), ModifierValue::makeInt(-2));
  clip.modifiers[0].parameters.setValue(QStringLiteral("a"), ModifierValue::makeDouble(0.5));
  QByteArray expected = QByteArray::fromHex("5253454704000000");
  expected += fixedId(1).toRfc4122();
  expected += fixedId(1001).toRfc4122();
  expected += QByteArray::fromHex(
      "01"
      "0101");                                          // kind media, mediaKind present: video
  // Integers are little-endian: 1.0 s is 600 ticks, 0x258, stored as 58 02 and six zero bytes.
  expected += QByteArray::fromHex("5802000000000000");  // start 600 ticks
  expected += QByteArray::fromHex("dc05000000000000");  // duration 1500
  expected += QByteArray::fromHex("2c01000000000000");  // source start 300
  expected += QByteArray::fromHex("dc05000000000000");  // source duration 1500
  expected += QByteArray::fromHex(
      "01"
      "00"
      "00000000");                              // enabled, no text, no effects
  expected += QByteArray::fromHex("01000000");  // one modifier
  expected += fixedId(9).toRfc4122();
  // A four-byte length precedes each string, so the end of one cannot be taken for the start of
  // the next.
  expected += QByteArray::fromHex("01000000") + "k" + QByteArray::fromHex("01");
  expected += QByteArray::fromHex("02000000");  // two keys, sorted
  // A type byte precedes the value, 01 for a double and 02 for an integer, then eight bytes
  // follow.
  expected += QByteArray::fromHex("01000000") + "a" +
              QByteArray::fromHex(
                  "01"
                  "000000000000e03f");
  expected += QByteArray::fromHex("01000000") + "b" +
              QByteArray::fromHex(
                  "02"
                  "feffffffffffffff");
  expected += QByteArray::fromHex("00");  // no asset identity
  // Both sides are hashes, so a mismatch shows that some byte differs but not which one.
  EXPECT_EQ(RenderPlanInterpreter::clipContentDigest(clip, std::nullopt), RenderPlanInterpreter::sha256Hex(expected));
}

TEST(RenderContentDigestTest, WhatChangesTheDigestAndWhatDoesNot) {
  const Clip base = makeClip(1, 1.0, 2.0);
  auto same = [&](const Clip& other, const char* what) { EXPECT_EQ(clipDigest(base), clipDigest(other)) << what; };
  auto differs = [&](const Clip& other, const char* what) { EXPECT_NE(clipDigest(base), clipDigest(other)) << what; };

  Clip c = base;
  c.name = QStringLiteral("renamed");
  c.audioMuted = true;
  c.tagIDs = {fixedId(77)};
  c.sourceCanvasCardID = fixedId(78);
  same(c, "name, mute, tags and source card");
  c = base;
  // 1.0001 s is 600.06 ticks and rounds to 600, the same as the base; 1.002 s is 601.2 and rounds
  // to 601.
  c.startTime = 1.0001;
  same(c, "below a tick");
  c.startTime = 1.002;
  differs(c, "a tick later");
  c = base;
  c.isEnabled = false;
  differs(c, "enabled state");
  c = base;
  c.captionTranscript = CaptionTranscript{QStringLiteral("en-US"), {}, {}};
  same(c, "a transcript on a media clip");

  Clip caption = makeClip(1, 1.0, 2.0, ClipKind::caption);
  // The transcript that a media clip ignores counts on a caption, even when it holds nothing but a
  // language.
  Clip captioned = caption;
  captioned.captionTranscript = CaptionTranscript{QStringLiteral("en-US"), {}, {}};
  EXPECT_NE(clipDigest(caption), clipDigest(captioned));

  // Equal in value, but the type byte keeps a double 1.0 apart from an integer 1.
  Clip asDouble = base, asInt = base;
  asDouble.modifiers = asInt.modifiers = {test::makeModifier(3, QStringLiteral("video.opacity"))};
  asDouble.modifiers[0].parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(1.0));
  asInt.modifiers[0].parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeInt(1));
  EXPECT_NE(clipDigest(asDouble), clipDigest(asInt));

  // All four are doubles under one key, so only the value can differ. Both zeros must share one
  // encoding, and so must NaNs of different sign and payload.
  Clip zero = asDouble, negativeZero = asDouble, nanA = asDouble, nanB = asDouble;
  zero.modifiers[0].parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(0.0));
  negativeZero.modifiers[0].parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(-0.0));
  nanA.modifiers[0].parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(std::nan("1")));
  nanB.modifiers[0].parameters.setValue(QStringLiteral("opacity"),
                                        ModifierValue::makeDouble(-std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(clipDigest(zero), clipDigest(negativeZero));
  EXPECT_EQ(clipDigest(nanA), clipDigest(nanB));

  // Bags filled in different orders digest alike.
  Clip ab = base, ba = base;
  ab.modifiers = ba.modifiers = {test::makeModifier(4, QStringLiteral("color.adjust"))};
  ab.modifiers[0].parameters.setValue(QStringLiteral("a"), ModifierValue::makeBool(true));
  ab.modifiers[0].parameters.setValue(QStringLiteral("z"), ModifierValue::makeString(QStringLiteral("x")));
  ba.modifiers[0].parameters.setValue(QStringLiteral("z"), ModifierValue::makeString(QStringLiteral("x")));
  ba.modifiers[0].parameters.setValue(QStringLiteral("a"), ModifierValue::makeBool(true));
  EXPECT_EQ(clipDigest(ab), clipDigest(ba));

  // Times that cannot be stored still encode without stopping the program.
  c = base;
  // Only the length is checked: 32 hash bytes make 64 hex digits, whatever the infinite duration
  // is stored as.
  c.duration = std::numeric_limits<double>::infinity();
  EXPECT_EQ(clipDigest(c).size(), 64);
}

TEST(RenderContentDigestTest, SegmentsCarryAssetIdentitiesAndNeighbourContent) {
  // The transition runs from 1.5 to 2.5 s, so segment 0 shows clip 1 alone and segments 1 and 2
  // show the transition on either side of the cut.
  const Timeline timeline = test::makeTimeline({test::makeTrack(
      1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 3)}, {test::makeTransition(50, 1, 2, 1)})});
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const QList<RenderLayer>& first = plan.segments[0].layers;
  const QList<RenderLayer>& running = plan.segments[1].layers;

  const QByteArray bare = segmentBytes(first);
  // Keyed by the asset of clip 1, not by the clip's own id.
  const QByteArray identified = segmentBytes(first, {{fixedId(1001), QStringLiteral("sha:abc")}});
  EXPECT_NE(bare, identified);
  EXPECT_TRUE(
      bare.endsWith(QByteArray::fromHex("0001"
                                        "00")));  // fade-in no, fade-out yes, no identity
  EXPECT_TRUE(identified.endsWith(QByteArray::fromHex("01"
                                                      "07000000") +
                                  "sha:abc"));

  // Neighbour content is looked up by the transition's id.
  EXPECT_NE(segmentBytes(running), segmentBytes(running, {}, {{fixedId(50), QStringLiteral("n")}}));
  // Frames 45 to 60 and 60 to 75 give equal bytes, so the frame range is no part of them.
  EXPECT_EQ(segmentBytes(running), segmentBytes(plan.segments[2].layers));
  // The same layers rebuilt from an equal timeline give the same bytes.
  EXPECT_EQ(segmentBytes(RenderPlanBuilder::build(timeline).segments[0].layers), bare);

  QByteArray number;
  RenderPlanInterpreter::appendCanonicalNumber(std::nan(""), number);
  RenderPlanInterpreter::appendCanonicalNumber(-0.0, number);
  RenderPlanInterpreter::appendCanonicalNumber(1.0, number);
  EXPECT_EQ(number, QByteArray::fromHex("000000000000f87f"
                                        "0000000000000000"
                                        "000000000000f03f"));
}

}  // namespace
}  // namespace vorn
