// The canonical byte encoding behind RenderPlanInterpreter's content digests. Every append is
// little-endian; the layout is a stored format read back by later runs through the disk frame cache.
#include "render/plan/RenderPlanInterpreter.h"

#include "render/plan/SHA256Digest.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace vorn {

namespace {

// Cases are written as their declaration position plus one; these pin the orders the format uses.
static_assert(int(ClipKind::media) == 0 && int(ClipKind::caption) == 3);
// Each assert pins the first and last position of an enum. The cases between them must keep their
// places too, because the stored byte is the position plus one: stickyNote at 5 is written as 6.
static_assert(int(CardKind::video) == 0 && int(CardKind::stickyNote) == 5);
static_assert(int(Effect::EffectType::dissolve) == 0 && int(Effect::EffectType::opacity) == 4);
static_assert(int(TimelineTransitionKind::crossDissolve) == 0 && int(TimelineTransitionKind::wipe) == 5);
static_assert(int(TimelineTransitionAlignment::endsOnCut) == 0 && int(TimelineTransitionAlignment::startsOnCut) == 2);
static_assert(int(TimelineTransitionCurve::linear) == 0 && int(TimelineTransitionCurve::easeInOut) == 1);
static_assert(int(SpatialConformMode::fit) == 0 && int(SpatialConformMode::stretch) == 2);
static_assert(int(ModifierValue::Case::double_) == 0 && int(ModifierValue::Case::point) == 8);

// One bit pattern stands for every NaN, whatever its sign and payload, so that equal content
// cannot give different bytes.
constexpr std::uint64_t kCanonicalNaN = 0x7FF8000000000000ull;
constexpr double kTicksPerSecond = 600;

// Appends to a byte array that the caller owns and that must outlive the writer. No field names or
// tags are written, so the order of the calls is itself the format: adding, dropping or moving a
// write changes the digests and belongs with a new kDigestFormatVersion.
class DigestWriter {
 public:
  explicit DigestWriter(QByteArray& out) : m_out(out) {}

  // The version is part of the hashed bytes, so raising it changes the digest of unchanged content
  // too, and results stored under the earlier digests are no longer matched.
  void header() {
    m_out.append("RSEG", 4);
    u32(RenderPlanInterpreter::kDigestFormatVersion);
  }
  void byte(std::uint8_t value) { m_out.append(char(value)); }
  void flag(bool value) { byte(value ? 1 : 0); }
  template <typename E>
  void enumCase(E value) {
    byte(std::uint8_t(int(value) + 1));
  }
  void u32(std::uint32_t value) { little(value); }
  // The prefix for lists and texts. It marks where each one ends, so "ab" followed by "c" cannot
  // give the same bytes as "a" followed by "bc".
  void count(qsizetype n) { u32(std::uint32_t(n)); }
  // Sixteen bytes in RFC 4122 order, with no length before them because the size is fixed.
  void uuid(const QUuid& id) { m_out.append(id.toRfc4122()); }
  // The count is in UTF-8 bytes, not characters: "é" is written as 2, then C3 A9. A null and an
  // empty string both give a count of 0.
  void text(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    count(utf8.size());
    m_out.append(utf8);
  }
  void number(double value) { RenderPlanInterpreter::appendCanonicalNumber(value, m_out); }
  // Seconds as whole 1/600 s ticks, halves away from zero. NaN is the smallest value; times too
  // large for 64 bits (never in a valid project) are pinned to the ends of the range.
  void time(double seconds) {
    // Times within the same tick give the same bytes: 1.0001 s is 600.06 ticks and is written as
    // 600, just like 1 s.
    const double ticks = seconds * kTicksPerSecond;
    std::int64_t value;
    // NaN has to be tested first, since it fails both range comparisons and would reach llround,
    // which has no defined result for it. The limit of 9.2e18 lies just below 2^63, so llround
    // cannot overflow, and the lower end is min + 1 to stay distinct from NaN.
    if (std::isnan(ticks))
      value = std::numeric_limits<std::int64_t>::min();
    else if (ticks >= 9.2e18)
      value = std::numeric_limits<std::int64_t>::max();
    else if (ticks <= -9.2e18)
      value = std::numeric_limits<std::int64_t>::min() + 1;
    else
      value = std::int64_t(std::llround(ticks));
    little(value);
  }
  void whole(std::int64_t value) { little(value); }
  // A presence byte, then the value if there is one. An opacity that is not set (0) thus differs
  // from an opacity of zero (1, then eight zero bytes).
  template <typename T, typename F>
  void optional(const std::optional<T>& value, F&& write) {
    byte(value ? 1 : 0);
    if (value) write(*value);
  }

  void clip(const Clip& c) {
    uuid(c.id);
    uuid(c.assetID);
    enumCase(c.kind);
    optional(c.mediaKind, [&](CardKind kind) { enumCase(kind); });
    // The kind has already been written, so it tells whether this field follows. A transcript held
    // by a clip of another kind does not affect the digest.
    if (c.kind == ClipKind::caption) {
      optional(c.captionTranscript, [&](const CaptionTranscript& t) { transcript(t); });
    }
    time(c.startTime);
    time(c.duration);
    time(c.sourceStartTime);
    time(c.sourceDuration);
    flag(c.isEnabled);
    optional(c.textOverlay, [&](const TextOverlay& overlay) { text(overlay.string); });
    count(c.effects.size());
    for (const Effect& e : c.effects) effect(e);
    count(c.modifiers.size());
    for (const Modifier& m : c.modifiers) modifier(m);
  }

  void transcript(const CaptionTranscript& t) {
    text(t.locale);
    count(t.lines.size());
    for (const CaptionLine& line : t.lines) {
      uuid(line.id);
      count(line.words.size());
      for (const CaptionWord& word : line.words) {
        text(word.text);
        time(word.start);
        time(word.end);
        flag(word.isEmphasized);
      }
    }
  }

  void effect(const Effect& e) {
    uuid(e.id);
    enumCase(e.type);
    const Effect::EffectParameters& p = e.parameters;
    optional(p.duration, [&](double v) { time(v); });
    // The six values are told apart by position alone, so this order is part of the format. Each
    // absent one still writes its 0 byte, which keeps the later ones in place.
    for (const std::optional<double>* v : {&p.opacity, &p.scaleX, &p.scaleY, &p.positionX, &p.positionY, &p.rotation}) {
      optional(*v, [&](double n) { number(n); });
    }
  }

  void modifier(const Modifier& m) {
    uuid(m.id);
    text(m.kindID);
    flag(m.isEnabled);
    // Keys in byte order of their UTF-8 text, whatever order the bag keeps.
    std::vector<std::pair<QByteArray, const ModifierValue*>> entries;
    entries.reserve(std::size_t(m.parameters.values.size()));
    // Just the keys are converted and copied; the values are pointed to inside the modifier, which
    // stays unchanged until the loop below has written them.
    for (auto it = m.parameters.values.cbegin(); it != m.parameters.values.cend(); ++it) {
      entries.emplace_back(it.key().toUtf8(), &it.value());
    }
    // Comparing QString keys instead would order some differently: U+10000 comes before U+FF5E in
    // UTF-16 code units but after it in UTF-8 bytes.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    count(qsizetype(entries.size()));
    for (const auto& [key, value] : entries) {
      // The same layout as text(), written directly because the key is already UTF-8.
      count(key.size());
      m_out.append(key);
      modifierValue(*value);
    }
  }

  void modifierValue(const ModifierValue& v) {
    // The case byte separates values whose payloads look alike: the integer 0 and the double 0 are
    // both eight zero bytes. The switch then dereferences the accessor that belongs to this case.
    enumCase(v.valueCase());
    switch (v.valueCase()) {
      case ModifierValue::Case::double_:
        number(*v.doubleValue());
        break;
      case ModifierValue::Case::int_:
        whole(*v.intValue());
        break;
      case ModifierValue::Case::bool_:
        flag(*v.boolValue());
        break;
      case ModifierValue::Case::string:
        text(*v.stringValue());
        break;
      case ModifierValue::Case::color: {
        const ModifierColor c = *v.colorValue();
        number(c.red);
        number(c.green);
        number(c.blue);
        number(c.alpha);
        break;
      }
      case ModifierValue::Case::curve: {
        const CurveData curve = *v.curveValue();
        // Each channel has its own count, so an empty one writes four zero bytes and a point moved
        // from red to green changes the result.
        for (const QList<CurvePoint>* points : {&curve.master, &curve.red, &curve.green, &curve.blue}) {
          count(points->size());
          for (const CurvePoint& point : *points) {
            number(point.x);
            number(point.y);
          }
        }
        break;
      }
      case ModifierValue::Case::url:
        text(QString::fromUtf8(v.urlValue()->toEncoded()));
        break;
      case ModifierValue::Case::rect: {
        const CodableRect r = *v.rectValue();
        number(r.x);
        number(r.y);
        number(r.width);
        number(r.height);
        break;
      }
      case ModifierValue::Case::point: {
        const CodablePoint p = *v.pointValue();
        number(p.x);
        number(p.y);
        break;
      }
    }
  }

  // RenderGeometry::extract takes these modifiers out of a media or still layer's clip, so clip()
  // does not write them. Without this step, moving or cropping the picture would leave the segment
  // bytes unchanged.
  void geometry(const RenderGeometry& g) {
    enumCase(g.conform);
    optional(g.transform, [&](const Modifier& m) { modifier(m); });
    optional(g.crop, [&](const Modifier& m) { modifier(m); });
  }

  void transition(const TimelineTransition& t, const QHash<QUuid, QString>& neighborContent) {
    uuid(t.id);
    uuid(t.fromClipID);
    uuid(t.toClipID);
    // The two joined clips are written by id alone. A change inside them reaches the digest
    // through this text, which the caller supplies under the transition's id.
    optional(lookup(neighborContent, t.id), [&](const QString& content) { text(content); });
    enumCase(t.kind);
    time(t.duration);
    enumCase(t.alignment);
    time(t.hold);
    enumCase(t.curve);
  }

  // The tags 1 to 4 are literals that equal the position in RenderLayerSource::Case plus one. They
  // must stay as they are even if that enum is reordered.
  void layerSource(const RenderLayerSource& source, const QHash<QUuid, QString>& neighborContent) {
    if (const auto* media = source.asMedia()) {
      byte(1);
      uuid(media->timelineTrackID);
      uuid(media->clipID);
    } else if (const auto* still = source.asStill()) {
      byte(2);
      uuid(still->timelineTrackID);
      uuid(still->clipID);
    } else if (const auto* adjustment = source.asAdjustment()) {
      byte(3);
      uuid(adjustment->clipID);
    } else if (const auto* running = source.asTransition()) {
      byte(4);
      uuid(running->timelineTrackID);
      const RenderTransitionSpec& desc = running->desc;
      uuid(desc.transitionID);
      transition(desc.transition, neighborContent);
      time(desc.cutTime);
      flag(desc.usesLiveMainFrame);
      uuid(desc.renderClipID);
    }
  }

  void layer(const RenderLayer& l, const QHash<QUuid, QString>& assetIdentities,
             const QHash<QUuid, QString>& neighborContent) {
    layerSource(l.source(), neighborContent);
    clip(l.clip());
    geometry(l.geometry());
    flag(l.suppressFadeIn());
    flag(l.suppressFadeOut());
    optional(lookup(assetIdentities, l.clip().assetID), [&](const QString& identity) { text(identity); });
  }

  // Keeps a missing entry apart from an empty text: optional() writes a single 0 for the first,
  // and 1 followed by a zero count for the second.
  static std::optional<QString> lookup(const QHash<QUuid, QString>& map, const QUuid& key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
  }

 private:
  // The width comes from the argument's type, so callers convert to a fixed-size integer first:
  // u32 gives four bytes, time and whole give eight.
  template <typename T>
  void little(T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    m_out.append(bytes, sizeof(T));
  }

  QByteArray& m_out;
};

}  // namespace

// Adds to whatever the array already holds. The layers are written in list order, so restacking
// them changes the bytes; the segment's frame range is not passed in and has no part in them.
void RenderPlanInterpreter::appendSegmentDigestBytes(const QList<RenderLayer>& layers,
                                                     const QHash<QUuid, QString>& assetIdentities,
                                                     const QHash<QUuid, QString>& transitionNeighborContent,
                                                     QByteArray& into) {
  DigestWriter writer(into);
  writer.header();
  writer.count(layers.size());
  for (const RenderLayer& layer : layers) writer.layer(layer, assetIdentities, transitionNeighborContent);
}

QString RenderPlanInterpreter::sha256Hex(const QByteArray& bytes) { return SHA256Digest::of(bytes).hexString(); }

QString RenderPlanInterpreter::clipContentDigest(const Clip& clip, const std::optional<QString>& assetIdentity) {
  QByteArray bytes;
  DigestWriter writer(bytes);
  writer.header();
  writer.clip(clip);
  writer.optional(assetIdentity, [&](const QString& identity) { writer.text(identity); });
  return sha256Hex(bytes);
}

void RenderPlanInterpreter::appendCanonicalNumber(double value, QByteArray& into) {
  std::uint64_t bits;
  // Negative zero compares equal to 0 and so gets the same zero bits as positive zero. Other
  // values keep their exact bits without rounding: 1.0 is 0x3FF0000000000000, written with the low
  // byte first.
  if (std::isnan(value))
    bits = kCanonicalNaN;
  else if (value == 0)
    bits = 0;
  else
    bits = std::bit_cast<std::uint64_t>(value);
  char bytes[8];
  qToLittleEndian(bits, bytes);
  into.append(bytes, 8);
}

}  // namespace vorn
