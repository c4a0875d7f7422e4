#include "storage/HistorySnapshotCodec.h"

#include "platform/Logging.h"

#include <QMultiHash>
#include <QtEndian>

#include <lz4.h>
#include <openssl/sha.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vorn {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'Z', '4'};
constexpr qsizetype kHeaderSize = 4 + 8;
// A frame of several blocks: the magic, the whole length (64 bits), the block count (32 bits), each
// block's plain and compressed sizes (32 bits each), then the blocks one after another.
constexpr char kBlocksMagic[4] = {'V', 'L', 'Z', 'B'};
constexpr qsizetype kBlocksHeaderSize = 4 + 8 + 4;
// JSON at least this long is kept in blocks.
constexpr qsizetype kBlocksFrom = qsizetype(8) << 20;
// Blocks are cut where a rolling hash of the last bytes has its low 16 bits clear, at least kMinimumBlock
// and at most kMaximumBlock bytes apart: about 80 KB on average, within LZ4's 64 KB reach of each other.
constexpr qsizetype kMinimumBlock = qsizetype(16) << 10;
constexpr qsizetype kMaximumBlock = qsizetype(256) << 10;
constexpr quint64 kCutMask = 0xFFFF;
// The text is cut, hashed and compressed in stretches of at least this much, side by side.
constexpr qsizetype kStretch = qsizetype(2) << 20;
constexpr size_t kRunSeed = 0x9E3779B97F4A7C15u;

// The rolling hash's random value of each byte, the same in every run.
const std::array<quint64, 256>& gear() {
  static const std::array<quint64, 256> table = [] {
    std::array<quint64, 256> values{};
    quint64 state = 0x853C49E6748FEA9Bu;
    for (quint64& value : values) {
      state += 0x9E3779B97F4A7C15u;
      quint64 z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      value = z ^ (z >> 31);
    }
    return values;
  }();
  return table;
}

// Where the blocks of [from, to) of the text end, cut by content.
std::vector<qsizetype> blockEnds(const char* text, qsizetype from, qsizetype to) {
  const std::array<quint64, 256>& values = gear();
  std::vector<qsizetype> ends;
  qsizetype start = from;
  quint64 rolling = 0;
  for (qsizetype at = from; at < to; ++at) {
    rolling = (rolling << 1) + values[static_cast<unsigned char>(text[at])];
    const qsizetype length = at + 1 - start;
    if ((length >= kMinimumBlock && (rolling & kCutMask) == 0) || length >= kMaximumBlock) {
      ends.push_back(at + 1);
      start = at + 1;
      rolling = 0;
    }
  }
  if (start < to) ends.push_back(to);
  return ends;
}

quint64 blockKey(quint64 hash, qint32 size) { return hash ^ (static_cast<quint64>(size) << 1); }

void hashBlock(HistorySnapshotCodec::Block& block, const char* text);

using BlockIndex = QMultiHash<quint64, const HistorySnapshotCodec::Block*>;

void indexBlocks(const QList<HistorySnapshotCodec::Block>& blocks, BlockIndex& index) {
  for (const HistorySnapshotCodec::Block& block : blocks) index.insert(blockKey(block.hash, block.plainSize), &block);
}

// The block of `index` with the text of `block` (known by its hashes and length), if any.
const HistorySnapshotCodec::Block* sameBlock(const BlockIndex* index, const HistorySnapshotCodec::Block& block) {
  if (!index) return nullptr;
  const quint64 key = blockKey(block.hash, block.plainSize);
  for (auto it = index->constFind(key); it != index->constEnd() && it.key() == key; ++it) {
    const HistorySnapshotCodec::Block& same = **it;
    if (same.hash == block.hash && same.check == block.check && same.plainSize == block.plainSize) return &same;
  }
  return nullptr;
}

}  // namespace

struct HistorySnapshotCodec::StoredBlocks {
  QList<Block> blocks;
  QMultiHash<quint64, const Block*> index;
};

namespace {

const BlockIndex* indexOf(const std::shared_ptr<const HistorySnapshotCodec::StoredBlocks>& stored) {
  return stored ? &stored->index : nullptr;
}

// The blocks of one stretch of text, each taken from `known`, else from `stored`, when it holds one of the same
// text, else compressed. False when compression fails.
bool cutInto(const char* text, qsizetype size, const BlockIndex& known, QList<HistorySnapshotCodec::Block>& out,
             const BlockIndex* stored = nullptr) {
  qsizetype start = 0;
  for (const qsizetype end : blockEnds(text, 0, size)) {
    HistorySnapshotCodec::Block block;
    block.plainSize = static_cast<qint32>(end - start);
    hashBlock(block, text + start);
    const HistorySnapshotCodec::Block* same = sameBlock(&known, block);
    if (!same) same = sameBlock(stored, block);
    // Taken as it is packed (a stored block is the journal's zstd; a block of the memo may name its base).
    if (same) block = *same;
    if (block.packed.isNull()) {
      QByteArray packed(LZ4_compressBound(block.plainSize), Qt::Uninitialized);
      const int written =
          LZ4_compress_default(text + start, packed.data(), block.plainSize, static_cast<int>(packed.size()));
      if (written <= 0) return false;
      packed.truncate(written);
      packed.squeeze();
      block.packed = std::move(packed);
    }
    out.append(std::move(block));
    start = end;
  }
  return true;
}

void hashBlock(HistorySnapshotCodec::Block& block, const char* text) {
  // The journal keeps these and a later session looks its blocks up by them: they come from the text alone. Qt's
  // seeded hashes of bytes are drawn anew by every process, so a session never found the blocks an earlier one wrote.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text), static_cast<size_t>(block.plainSize), digest);
  block.hash = qFromLittleEndian<quint64>(digest);
  block.check = qFromLittleEndian<quint64>(digest + 8);
}

// A changed run is compressed with zstd, its earlier text the prefix the new one refers to: what stayed
// the same costs a few bits a place, so a step that changes a number in every clip costs about those
// numbers. One compression context a thread, kept for the thread's next runs.
constexpr int kDeltaLevel = 1;
// The journal's blocks are written once and read back rarely: packed tighter.
constexpr int kJournalLevel = 3;

ZSTD_CCtx* deltaCompressor() {
  thread_local const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  return context.get();
}

ZSTD_DCtx* deltaDecompressor() {
  thread_local const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  return context.get();
}

// `text` as one block compressed against `earlier`, the text of `base`. Nothing when compression fails.
std::optional<QList<HistorySnapshotCodec::Block>> deltaBlocksOf(
    const QByteArray& text, const QByteArray& earlier, const std::shared_ptr<const HistorySnapshotCodec::Base>& base) {
  ZSTD_CCtx* context = deltaCompressor();
  if (!context || text.size() > std::numeric_limits<qint32>::max() ||
      earlier.size() > std::numeric_limits<qint32>::max()) {
    return std::nullopt;
  }
  HistorySnapshotCodec::Block block;
  block.plainSize = static_cast<qint32>(text.size());
  hashBlock(block, text.constData());
  block.base = base;
  block.baseFrom = 0;
  block.baseSize = static_cast<qint32>(earlier.size());
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kDeltaLevel);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 0);
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(context, earlier.constData(), static_cast<size_t>(earlier.size())))) {
    return std::nullopt;
  }
  QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(text.size()))), Qt::Uninitialized);
  const size_t written = ZSTD_compress2(context, packed.data(), static_cast<size_t>(packed.size()), text.constData(),
                                        static_cast<size_t>(text.size()));
  if (ZSTD_isError(written)) return std::nullopt;
  packed.truncate(static_cast<qsizetype>(written));
  packed.squeeze();
  block.packed = std::move(packed);
  return QList<HistorySnapshotCodec::Block>{std::move(block)};
}

// The texts of the bases one reading needed, so the blocks of one run compressed against the same earlier
// text decompress it once.
using BaseTexts = std::unordered_map<const HistorySnapshotCodec::Base*, QByteArray>;

bool decompressBlock(const HistorySnapshotCodec::Block& block, char* out, BaseTexts& texts);

const QByteArray* baseText(const HistorySnapshotCodec::Base& base, BaseTexts& texts) {
  const auto known = texts.find(&base);
  if (known != texts.end()) return &known->second;
  if (base.plainSize < 0 || base.plainSize > HistorySnapshotCodec::kMaxExpandedBytes) return nullptr;
  QByteArray text(base.plainSize, Qt::Uninitialized);
  qsizetype at = 0;
  for (const HistorySnapshotCodec::Block& block : base.blocks) {
    if (block.plainSize < 0 || at + block.plainSize > text.size()) return nullptr;
    if (!decompressBlock(block, text.data() + at, texts)) return nullptr;
    at += block.plainSize;
  }
  if (at != text.size()) return nullptr;
  return &texts.emplace(&base, std::move(text)).first->second;
}

bool decompressBlock(const HistorySnapshotCodec::Block& block, char* out, BaseTexts& texts) {
  if (!block.base && block.zstd) {
    ZSTD_DCtx* context = deltaDecompressor();
    if (!context) return false;
    const size_t produced = ZSTD_decompressDCtx(context, out, static_cast<size_t>(block.plainSize),
                                                block.packed.constData(), static_cast<size_t>(block.packed.size()));
    return !ZSTD_isError(produced) && produced == static_cast<size_t>(block.plainSize);
  }
  if (!block.base) {
    return LZ4_decompress_safe(block.packed.constData(), out, static_cast<int>(block.packed.size()), block.plainSize) ==
           block.plainSize;
  }
  const QByteArray* earlier = baseText(*block.base, texts);
  if (!earlier || block.baseFrom < 0 || block.baseSize < 0 ||
      block.baseFrom + qsizetype(block.baseSize) > earlier->size()) {
    return false;
  }
  ZSTD_DCtx* context = deltaDecompressor();
  if (!context || ZSTD_isError(ZSTD_DCtx_refPrefix(context, earlier->constData() + block.baseFrom,
                                                   static_cast<size_t>(block.baseSize)))) {
    return false;
  }
  const size_t produced = ZSTD_decompressDCtx(context, out, static_cast<size_t>(block.plainSize),
                                              block.packed.constData(), static_cast<size_t>(block.packed.size()));
  return !ZSTD_isError(produced) && produced == static_cast<size_t>(block.plainSize);
}

// Runs `work` over a few ranges of `count` items side by side; false when any range gives false.
bool inRanges(qsizetype count, qsizetype bytes, const std::function<bool(qsizetype from, qsizetype to)>& work) {
  const qsizetype ranges = std::clamp<qsizetype>(bytes / kStretch, 1, std::clamp<qsizetype>(count, 1, 8));
  std::vector<std::future<bool>> tasks;
  for (qsizetype r = 0; r < ranges; ++r) {
    tasks.push_back(std::async(ranges == 1 ? std::launch::deferred : std::launch::async,
                               [&, r] { return work(count * r / ranges, count * (r + 1) / ranges); }));
  }
  bool done = true;
  for (std::future<bool>& task : tasks) done &= task.get();
  return done;
}

// The text cut into blocks, in stretches side by side.
std::optional<QList<HistorySnapshotCodec::Block>> blocksOf(const QByteArray& plain, const BlockIndex& known,
                                                           const BlockIndex* stored = nullptr) {
  const qsizetype stretches = std::clamp<qsizetype>(plain.size() / kStretch, 1, 8);
  std::vector<QList<HistorySnapshotCodec::Block>> parts(static_cast<std::size_t>(stretches));
  std::vector<std::future<bool>> work;
  for (qsizetype s = 0; s < stretches; ++s) {
    work.push_back(std::async(stretches == 1 ? std::launch::deferred : std::launch::async, [&, s] {
      const qsizetype from = plain.size() * s / stretches;
      const qsizetype to = plain.size() * (s + 1) / stretches;
      return cutInto(plain.constData() + from, to - from, known, parts[static_cast<std::size_t>(s)], stored);
    }));
  }
  bool compressed = true;
  for (std::future<bool>& task : work) compressed &= task.get();
  if (!compressed) return std::nullopt;
  QList<HistorySnapshotCodec::Block> blocks;
  for (QList<HistorySnapshotCodec::Block>& part : parts) blocks += std::move(part);
  return blocks;
}

// Whether two tracks give the same text: equal, their clips the very same list. The memo holds its own
// reference to that list, so a change to the clips would have given them a list of their own; and lists
// that share their data compare equal without looking at the clips.
bool sameTrack(const Track& a, const Track& b) { return a.clips.constData() == b.clips.constData() && a == b; }

constexpr JsonTextStyle kSnapshotStyle{/*indented=*/false, /*escapesSlashes=*/false, /*sortsKeys=*/false};

// A track's clips are written in runs that end after a clip whose id hashes to a multiple of 128 (about 128
// clips a run, at most kRunMaximum): an edit, an insertion or a removal changes only the run around it, and
// every other run keeps its blocks without being written again.
constexpr qsizetype kRunMaximum = 512;
// The threads one step is encoded on at most.
constexpr std::size_t kEncodingThreads = 8;
// Where runs end is the same in every session, so a reopened project's runs are those whose blocks the journal holds:
// Qt's hash of a QUuid folds its words with the seed, which no process draws anew (unlike its hash of bytes).
bool endsRun(const Clip& clip) { return (qHash(clip.id, kRunSeed) & 0x7F) == 0; }

std::optional<QList<HistorySnapshotCodec::Block>> blocksOfText(const QByteArray& text, const BlockIndex& known,
                                                               const BlockIndex* stored = nullptr) {
  QList<HistorySnapshotCodec::Block> blocks;
  if (!cutInto(text.constData(), text.size(), known, blocks, stored)) return std::nullopt;
  return blocks;
}

// A run's text as stored blocks: one block of the whole run (as a run compressed against its earlier text is
// kept), or the blocks the run is cut into, every one of them stored. Nothing otherwise.
std::optional<QList<HistorySnapshotCodec::Block>> storedRun(const QByteArray& text, const BlockIndex* stored) {
  if (!stored || stored->isEmpty() || text.size() > std::numeric_limits<qint32>::max()) return std::nullopt;
  HistorySnapshotCodec::Block whole;
  whole.plainSize = static_cast<qint32>(text.size());
  hashBlock(whole, text.constData());
  if (const HistorySnapshotCodec::Block* same = sameBlock(stored, whole)) {
    return QList<HistorySnapshotCodec::Block>{*same};
  }
  QList<HistorySnapshotCodec::Block> blocks;
  qsizetype start = 0;
  for (const qsizetype end : blockEnds(text.constData(), 0, text.size())) {
    HistorySnapshotCodec::Block block;
    block.plainSize = static_cast<qint32>(end - start);
    hashBlock(block, text.constData() + start);
    const HistorySnapshotCodec::Block* same = sameBlock(stored, block);
    if (!same) return std::nullopt;
    blocks.append(*same);
    start = end;
  }
  return blocks;
}

// One track's blocks, with the runs of its clips, taking from `before` (the same track in the memo, if any)
// every run whose clips are equal, its runs written on at most `threads` threads. Throws JsonCodingError.
std::optional<HistorySnapshotCodec::TrackMemo> encodeTrack(const Track& track, bool leadingComma,
                                                           const HistorySnapshotCodec::TrackMemo* before,
                                                           std::size_t threads, const BlockIndex* stored) {
  using Codec = HistorySnapshotCodec;
  const QByteArray comma = leadingComma ? QByteArray(",") : QByteArray();
  Track bare = track;
  bare.clips.clear();
  const QByteArray bareText = encodeJsonText(bare, kSnapshotStyle);
  constexpr QByteArrayView kEmptyClips = R"({"clips":[])";
  Codec::TrackMemo made{track, leadingComma, {}, {}};
  if (!bareText.startsWith(kEmptyClips)) {
    // The clips are not where runs could go: the track written whole.
    BlockIndex known;
    if (before) indexBlocks(before->blocks, known);
    std::optional<QList<Codec::Block>> blocks = blocksOf(comma + encodeJsonText(track, kSnapshotStyle), known, stored);
    if (!blocks) return std::nullopt;
    made.blocks = std::move(*blocks);
    return made;
  }

  QHash<QUuid, const Codec::RunMemo*> known;
  if (before) {
    for (const Codec::RunMemo& run : before->runs) known.insert(before->track.clips[run.from].id, &run);
  }
  const QList<Clip>& clips = track.clips;
  for (qsizetype from = 0; from < clips.size();) {
    qsizetype count = 1;
    while (from + count < clips.size() && count < kRunMaximum && !endsRun(clips[from + count - 1])) ++count;
    made.runs.append(Codec::RunMemo{from, count, {}, {}, {}});
    from += count;
  }
  // Runs whose clips are those of a known run, at a place as far from the start, keep its blocks; the
  // others are written and compressed, side by side.
  std::vector<qsizetype> fresh;
  for (qsizetype r = 0; r < made.runs.size(); ++r) {
    Codec::RunMemo& run = made.runs[r];
    const Codec::RunMemo* same = known.value(clips[run.from].id);
    if (same && same->count == run.count && (same->from > 0) == (run.from > 0) &&
        std::equal(clips.begin() + run.from, clips.begin() + run.from + run.count,
                   before->track.clips.begin() + same->from)) {
      // Its text is not kept: it is read back from the blocks should a later step change the run.
      run.blocks = same->blocks;
      run.base = same->base;
    } else {
      fresh.push_back(r);
    }
  }
  const std::size_t groups = std::clamp<std::size_t>(fresh.size() / 8, 1, std::max<std::size_t>(threads, 1));
  std::vector<std::future<bool>> work;
  for (std::size_t g = 0; g < groups; ++g) {
    work.push_back(std::async(groups == 1 ? std::launch::deferred : std::launch::async, [&, g] {
      for (std::size_t f = fresh.size() * g / groups; f < fresh.size() * (g + 1) / groups; ++f) {
        Codec::RunMemo& run = made.runs[fresh[f]];
        // The run's clips as the list's elements, after the comma that parts it from the run before, written
        // from the track's own list.
        JsonTextSink sink(kSnapshotStyle);
        const JsonPathNode list;
        sink.beginElements();
        for (qsizetype i = 0; i < run.count; ++i) {
          sink.element();
          writeJsonTextOf(clips[run.from + i], sink, JsonPathNode(&list, i));
        }
        // Kept in the memo at its own size, without the room the writing left.
        const QByteArray written = sink.takeDocument();
        const qsizetype lead = run.from > 0 ? 1 : 0;
        QByteArray text(written.size() + lead, Qt::Uninitialized);
        if (lead > 0) text[0] = ',';
        std::memcpy(text.data() + lead, written.constData(), static_cast<std::size_t>(written.size()));
        // A text the stored blocks hold already is theirs, as they stand alone.
        if (std::optional<QList<Codec::Block>> kept = storedRun(text, stored)) {
          run.blocks = std::move(*kept);
          run.text = text;
          run.base = std::make_shared<const Codec::Base>(Codec::Base{run.blocks, text.size(), 0});
          continue;
        }
        // The run as it was in the snapshot before (it starts at the same clip) is what its new text is
        // compressed against, unless reading it back would already go too many bases deep. Only the runs the
        // step before wrote keep their text; the others are read back from their blocks.
        const Codec::RunMemo* earlier = known.value(clips[run.from].id);
        bool againstEarlier = earlier && earlier->base && earlier->base->depth + 1 < Codec::kMaximumChain;
        QByteArray earlierText = againstEarlier ? earlier->text : QByteArray();
        if (againstEarlier && earlierText.isEmpty()) {
          std::optional<QByteArray> read = Codec::Blocks{earlier->blocks, earlier->base->plainSize}.plainText();
          againstEarlier = read && !read->isEmpty();
          if (againstEarlier) earlierText = std::move(*read);
        }
        std::optional<QList<Codec::Block>> blocks =
            againstEarlier ? deltaBlocksOf(text, earlierText, earlier->base) : blocksOfText(text, BlockIndex(), stored);
        if (!blocks) return false;
        run.blocks = std::move(*blocks);
        run.text = text;
        run.base = std::make_shared<const Codec::Base>(
            Codec::Base{run.blocks, text.size(), againstEarlier ? earlier->base->depth + 1 : 0});
      }
      return true;
    }));
  }
  bool compressed = true;
  for (std::future<bool>& task : work) compressed &= task.get();
  // The track's own members around its clips, sharing the blocks they had when they did not change.
  BlockIndex knownEnds;
  if (before) indexBlocks(before->blocks, knownEnds);
  const std::optional<QList<Codec::Block>> head =
      blocksOfText(comma + kEmptyClips.chopped(1).toByteArray(), knownEnds, stored);
  const std::optional<QList<Codec::Block>> tail = blocksOfText(bareText.mid(kEmptyClips.size() - 1), knownEnds, stored);
  if (!compressed || !head || !tail) return std::nullopt;
  made.blocks = *head;
  for (const Codec::RunMemo& run : made.runs) made.blocks += run.blocks;
  made.blocks += *tail;
  return made;
}

std::optional<QByteArray> decompressBlocks(const QByteArray& framed) {
  if (framed.size() < kBlocksHeaderSize) return std::nullopt;
  const quint64 length = qFromLittleEndian<quint64>(framed.constData() + 4);
  const quint64 count = qFromLittleEndian<quint32>(framed.constData() + 12);
  if (length > static_cast<quint64>(HistorySnapshotCodec::kMaxExpandedBytes)) return std::nullopt;
  if (count > static_cast<quint64>(framed.size() - kBlocksHeaderSize) / 8) return std::nullopt;
  struct Block {
    qsizetype plainAt = 0;
    qsizetype plainSize = 0;
    qsizetype packedAt = 0;
    qsizetype packedSize = 0;
  };
  std::vector<Block> blocks(static_cast<std::size_t>(count));
  quint64 plainTotal = 0;
  quint64 packedAt = static_cast<quint64>(kBlocksHeaderSize) + count * 8;
  for (quint64 i = 0; i < count; ++i) {
    const char* sizes = framed.constData() + kBlocksHeaderSize + i * 8;
    const quint64 plainSize = qFromLittleEndian<quint32>(sizes);
    const quint64 packedSize = qFromLittleEndian<quint32>(sizes + 4);
    // Sizes are checked before anything is allocated: each block must be able to produce its length.
    if (plainSize > packedSize * HistorySnapshotCodec::kMaxExpansionRatio || plainSize > LZ4_MAX_INPUT_SIZE) {
      return std::nullopt;
    }
    blocks[i] = Block{static_cast<qsizetype>(plainTotal), static_cast<qsizetype>(plainSize),
                      static_cast<qsizetype>(packedAt), static_cast<qsizetype>(packedSize)};
    plainTotal += plainSize;
    packedAt += packedSize;
    if (plainTotal > length || packedAt > static_cast<quint64>(framed.size())) return std::nullopt;
  }
  if (plainTotal != length || packedAt != static_cast<quint64>(framed.size())) return std::nullopt;
  QByteArray plain(static_cast<qsizetype>(length), Qt::Uninitialized);
  // A few runs of blocks side by side.
  const std::size_t runs = std::clamp<std::size_t>(static_cast<std::size_t>(length / kStretch), 1, 8);
  std::vector<std::future<bool>> work;
  for (std::size_t run = 0; run < runs; ++run) {
    work.push_back(std::async(runs == 1 ? std::launch::deferred : std::launch::async, [&, run] {
      for (std::size_t i = blocks.size() * run / runs; i < blocks.size() * (run + 1) / runs; ++i) {
        const Block& block = blocks[i];
        const int produced = LZ4_decompress_safe(framed.constData() + block.packedAt, plain.data() + block.plainAt,
                                                 static_cast<int>(block.packedSize), static_cast<int>(block.plainSize));
        if (produced != block.plainSize) return false;
      }
      return true;
    }));
  }
  bool whole = true;
  for (std::future<bool>& task : work) whole &= task.get();
  if (!whole) return std::nullopt;
  return plain;
}

}  // namespace

bool HistorySnapshotCodec::keyedByText(Block& block) {
  if (block.plainSize < 0 || block.plainSize > kMaxExpandedBytes) return false;
  BaseTexts texts;
  QByteArray plain(block.plainSize, Qt::Uninitialized);
  if (!decompressBlock(block, plain.data(), texts)) return false;
  hashBlock(block, plain.constData());
  return true;
}

std::optional<HistorySnapshotCodec::Block> HistorySnapshotCodec::packedForJournal(const Block& block) {
  if (block.zstd && !block.base) return block;
  if (block.plainSize < 0) return std::nullopt;
  BaseTexts texts;
  QByteArray plain(block.plainSize, Qt::Uninitialized);
  if (!decompressBlock(block, plain.data(), texts)) return std::nullopt;
  ZSTD_CCtx* context = deltaCompressor();
  if (!context) return std::nullopt;
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kJournalLevel);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 0);
  QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(plain.size()))), Qt::Uninitialized);
  const size_t written = ZSTD_compress2(context, packed.data(), static_cast<size_t>(packed.size()), plain.constData(),
                                        static_cast<size_t>(plain.size()));
  if (ZSTD_isError(written)) return std::nullopt;
  packed.truncate(static_cast<qsizetype>(written));
  packed.squeeze();
  Block kept = block;
  kept.packed = std::move(packed);
  kept.base.reset();
  kept.baseFrom = 0;
  kept.baseSize = 0;
  kept.zstd = true;
  return kept;
}

bool HistorySnapshotCodec::packForJournal(Memo& memo) {
  // A block shared by several lists is packed once: known by its bytes, which the memo keeps alive meanwhile.
  QHash<const char*, Block> packed;
  const auto pack = [&packed](QList<Block>& blocks) {
    for (Block& block : blocks) {
      if (block.zstd && !block.base) continue;
      auto known = packed.constFind(block.packed.constData());
      if (known == packed.constEnd()) {
        std::optional<Block> alone = packedForJournal(block);
        if (!alone) return false;
        known = packed.insert(block.packed.constData(), std::move(*alone));
      }
      block = *known;
    }
    return true;
  };
  Memo made = memo;
  for (TrackMemo& track : made.tracks) {
    if (!pack(track.blocks)) return false;
    for (RunMemo& run : track.runs) {
      if (!pack(run.blocks)) return false;
      // Its blocks now stand alone: a run compressed against them reads them directly.
      if (run.base) run.base = std::make_shared<const Base>(Base{run.blocks, run.base->plainSize, 0});
    }
  }
  if (!pack(made.outer)) return false;
  memo = std::move(made);
  return true;
}

std::shared_ptr<const HistorySnapshotCodec::StoredBlocks> HistorySnapshotCodec::storedBlocks(QList<Block> blocks) {
  auto stored = std::make_shared<StoredBlocks>();
  stored->blocks = std::move(blocks);
  indexBlocks(stored->blocks, stored->index);
  return stored;
}

std::optional<HistorySnapshotCodec::Blocks> HistorySnapshotCodec::blocksOfData(const QByteArray& bytes) {
  const std::optional<QByteArray> plain = decompress(bytes);
  const QByteArray& text = plain ? *plain : bytes;
  const std::optional<QList<Block>> blocks = blocksOf(text, BlockIndex());
  if (!blocks) return std::nullopt;
  return Blocks{*blocks, text.size()};
}

std::optional<HistorySnapshotCodec::Blocks> HistorySnapshotCodec::standAloneBlocks(const Project& project) {
  QByteArray json;
  try {
    json = encodeJsonText(project, kSnapshotStyle);
  } catch (const JsonCodingError& error) {
    logNonFatal(logEditor(), QStringLiteral("HistoryStore.encodeData json failed"), error.message());
    return std::nullopt;
  }
  const std::optional<QList<Block>> blocks = blocksOf(json, BlockIndex());
  if (!blocks) return std::nullopt;
  return Blocks{*blocks, json.size()};
}

QByteArray HistorySnapshotCodec::Blocks::frame() const {
  const bool standAlone =
      std::none_of(blocks.begin(), blocks.end(), [](const Block& block) { return block.base || block.zstd; });
  if (!standAlone) {
    // A reader of the frame has none of the earlier texts and reads LZ4 alone: those blocks are compressed
    // again so.
    Blocks alone{blocks, plainSize};
    Block* const items = alone.blocks.data();
    const bool made = inRanges(alone.blocks.size(), plainSize, [items](qsizetype from, qsizetype to) {
      BaseTexts texts;
      QByteArray plain;
      for (qsizetype i = from; i < to; ++i) {
        Block& block = items[i];
        if (!block.base && !block.zstd) continue;
        if (!texts.empty() && !texts.contains(block.base.get())) texts.clear();
        plain.resize(block.plainSize);
        if (!decompressBlock(block, plain.data(), texts)) return false;
        QByteArray packed(LZ4_compressBound(block.plainSize), Qt::Uninitialized);
        const int written =
            LZ4_compress_default(plain.constData(), packed.data(), block.plainSize, static_cast<int>(packed.size()));
        if (written <= 0) return false;
        packed.truncate(written);
        block.packed = std::move(packed);
        block.base.reset();
        block.baseFrom = 0;
        block.baseSize = 0;
        block.zstd = false;
      }
      return true;
    });
    return made ? alone.frame() : QByteArray();
  }
  qsizetype total = kBlocksHeaderSize + blocks.size() * 8;
  for (const Block& block : blocks) total += block.packed.size();
  QByteArray framed(total, Qt::Uninitialized);
  char* at = framed.data();
  std::memcpy(at, kBlocksMagic, 4);
  qToLittleEndian<quint64>(static_cast<quint64>(plainSize), at + 4);
  qToLittleEndian<quint32>(static_cast<quint32>(blocks.size()), at + 12);
  at += kBlocksHeaderSize;
  for (const Block& block : blocks) {
    qToLittleEndian<quint32>(static_cast<quint32>(block.plainSize), at);
    qToLittleEndian<quint32>(static_cast<quint32>(block.packed.size()), at + 4);
    at += 8;
  }
  for (const Block& block : blocks) {
    std::memcpy(at, block.packed.constData(), static_cast<std::size_t>(block.packed.size()));
    at += block.packed.size();
  }
  return framed;
}

QByteArray HistorySnapshotCodec::compress(const QByteArray& plain) {
  if (plain.size() >= kBlocksFrom) {
    const std::optional<QList<Block>> blocks = blocksOf(plain, BlockIndex());
    return blocks ? Blocks{*blocks, plain.size()}.frame() : QByteArray();
  }
  if (plain.size() > LZ4_MAX_INPUT_SIZE) return {};
  const int bound = LZ4_compressBound(static_cast<int>(plain.size()));
  QByteArray framed(kHeaderSize + bound, Qt::Uninitialized);
  std::memcpy(framed.data(), kMagic, 4);
  qToLittleEndian<quint64>(static_cast<quint64>(plain.size()), framed.data() + 4);
  const int written =
      LZ4_compress_default(plain.constData(), framed.data() + kHeaderSize, static_cast<int>(plain.size()), bound);
  if (written <= 0) return {};
  framed.truncate(kHeaderSize + written);
  return framed;
}

std::optional<QByteArray> HistorySnapshotCodec::decompress(const QByteArray& framed) {
  if (framed.size() >= 4 && std::memcmp(framed.constData(), kBlocksMagic, 4) == 0) return decompressBlocks(framed);
  if (framed.size() < kHeaderSize || std::memcmp(framed.constData(), kMagic, 4) != 0) return std::nullopt;
  const quint64 length = qFromLittleEndian<quint64>(framed.constData() + 4);
  if (length > static_cast<quint64>(kMaxExpandedBytes) || length > static_cast<quint64>(LZ4_MAX_INPUT_SIZE)) {
    return std::nullopt;
  }
  // The length is allocated before the block is looked at, so it must be one the block can produce.
  if (length > static_cast<quint64>(framed.size() - kHeaderSize) * kMaxExpansionRatio) return std::nullopt;
  QByteArray plain(static_cast<qsizetype>(length), Qt::Uninitialized);
  const int produced = LZ4_decompress_safe(framed.constData() + kHeaderSize, plain.data(),
                                           static_cast<int>(framed.size() - kHeaderSize), static_cast<int>(length));
  if (produced < 0 || static_cast<quint64>(produced) != length) return std::nullopt;
  return plain;
}

std::optional<QByteArray> HistorySnapshotCodec::encodeData(const Project& project) {
  QByteArray json;
  try {
    // The order of members means nothing to the reader, and sorting them would cost every undo step.
    json = encodeJsonText(project, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/false, /*sortsKeys=*/false});
  } catch (const JsonCodingError& error) {
    logNonFatal(logEditor(), QStringLiteral("HistoryStore.encodeData json failed"), error.message());
    return std::nullopt;
  }
  QByteArray compressed = compress(json);
  if (compressed.isEmpty()) return json;
  return compressed;
}

namespace {

// The whole text of the project, cut as it comes, taking the memo's blocks of the same text; the memo is
// then left empty. Throws JsonCodingError.
std::optional<HistorySnapshotCodec::Blocks> encodeWhole(const Project& project, HistorySnapshotCodec::Memo& memo) {
  BlockIndex known;
  for (const HistorySnapshotCodec::TrackMemo& track : memo.tracks) indexBlocks(track.blocks, known);
  indexBlocks(memo.outer, known);
  const std::optional<QList<HistorySnapshotCodec::Block>> blocks =
      blocksOf(encodeJsonText(project, kSnapshotStyle), known, indexOf(memo.stored));
  if (!blocks) return std::nullopt;
  HistorySnapshotCodec::Blocks result{*blocks, 0};
  for (const HistorySnapshotCodec::Block& block : result.blocks) result.plainSize += block.plainSize;
  std::shared_ptr<const HistorySnapshotCodec::StoredBlocks> stored = std::move(memo.stored);
  memo = HistorySnapshotCodec::Memo{};
  memo.stored = std::move(stored);
  return result;
}

enum class OuterCut { made, notFound, failed };

// The text of the project without its tracks (`frame`), cut between the tracks' brackets into the blocks
// before and after them, taking the memo's blocks of the same text. notFound when the place of the tracks
// cannot be told for certain. Throws JsonCodingError.
OuterCut cutOuter(const Project& frame, const HistorySnapshotCodec::Memo& memo,
                  QList<HistorySnapshotCodec::Block>& head, QList<HistorySnapshotCodec::Block>& tail) {
  const QByteArray outer = encodeJsonText(frame, kSnapshotStyle);
  const QByteArray emptyTimeline = encodeJsonText(frame.timeline, kSnapshotStyle);
  const QByteArray marker = "\"timeline\":" + emptyTimeline;
  const qsizetype at = outer.indexOf(marker);
  if (at < 0 || outer.indexOf(marker, at + 1) >= 0 || !emptyTimeline.endsWith("[]}")) return OuterCut::notFound;
  const qsizetype split = at + marker.size() - 2;  // between the tracks' brackets
  BlockIndex knownOuter;
  indexBlocks(memo.outer, knownOuter);
  const BlockIndex* stored = indexOf(memo.stored);
  if (!cutInto(outer.constData(), split, knownOuter, head, stored) ||
      !cutInto(outer.constData() + split, outer.size() - split, knownOuter, tail, stored)) {
    return OuterCut::failed;
  }
  return OuterCut::made;
}

}  // namespace

std::optional<HistorySnapshotCodec::Blocks> HistorySnapshotCodec::encodeBlocks(const Project& project, Memo& memo) {
  try {
    // The project without its tracks, cut where its tracks go: the tracks are written and cut on their own,
    // so a track that did not change since the memo's snapshot keeps its blocks without being written.
    Project frame = project;
    frame.timeline.tracks.clear();
    // The members around the tracks (the assets among them, thousands in a long edit) seldom change with an
    // edit: when they are those of the memo's snapshot, so are their blocks, and they are not written.
    QList<Block> head;
    QList<Block> tail;
    if (memo.frame && *memo.frame == frame && memo.outerHead <= memo.outer.size()) {
      head = memo.outer.first(memo.outerHead);
      tail = memo.outer.sliced(memo.outerHead);
    } else {
      const OuterCut cut = cutOuter(frame, memo, head, tail);
      if (cut == OuterCut::notFound) return encodeWhole(project, memo);
      if (cut == OuterCut::failed) return std::nullopt;
    }

    const QList<Track>& tracks = project.timeline.tracks;
    std::vector<std::optional<TrackMemo>> encoded(static_cast<std::size_t>(tracks.size()));
    std::vector<std::pair<qsizetype, const TrackMemo*>> changed;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
      const TrackMemo* before = nullptr;
      for (const TrackMemo& candidate : memo.tracks) {
        if (candidate.track.id == tracks[i].id && candidate.leadingComma == (i > 0)) before = &candidate;
      }
      if (before && sameTrack(before->track, tracks[i])) {
        encoded[static_cast<std::size_t>(i)] = *before;
      } else {
        changed.emplace_back(i, before);
      }
    }
    // The changed tracks side by side, a few at a time, however many tracks the project has, and their runs
    // on a share of the threads: every thread that allocates keeps memory of its own in the allocator, so
    // a step spread over many more threads than cores would leave the history holding far more than it
    // encoded.
    const std::size_t workers = std::min<std::size_t>(changed.size(), 4);
    std::vector<std::future<void>> work;
    for (std::size_t w = 0; w < workers; ++w) {
      work.push_back(std::async(std::launch::async, [&, w] {
        for (std::size_t c = w; c < changed.size(); c += workers) {
          const auto [i, before] = changed[c];
          encoded[static_cast<std::size_t>(i)] =
              encodeTrack(tracks[i], i > 0, before, kEncodingThreads / workers, indexOf(memo.stored));
        }
      }));
    }
    for (std::future<void>& task : work) task.get();

    Blocks result;
    Memo next;
    result.blocks = head;
    for (std::optional<TrackMemo>& track : encoded) {
      if (!track) return std::nullopt;
      result.blocks += track->blocks;
      next.tracks.append(std::move(*track));
    }
    result.blocks += tail;
    next.outer = head + tail;
    next.outerHead = head.size();
    next.frame = std::move(frame);
    next.stored = memo.stored;
    for (const Block& block : result.blocks) result.plainSize += block.plainSize;
    memo = std::move(next);
    return result;
  } catch (const JsonCodingError& error) {
    logNonFatal(logEditor(), QStringLiteral("HistoryStore.encodeData json failed"), error.message());
    return std::nullopt;
  }
}

std::optional<QByteArray> HistorySnapshotCodec::Blocks::plainText() const {
  std::vector<qsizetype> starts;
  starts.reserve(static_cast<std::size_t>(blocks.size()));
  qint64 total = 0;
  for (const Block& block : blocks) {
    if (block.plainSize < 0) return std::nullopt;
    starts.push_back(total);
    total += block.plainSize;
    if (total > kMaxExpandedBytes) return std::nullopt;
  }
  QByteArray plain(total, Qt::Uninitialized);
  char* const out = plain.data();
  const bool whole = inRanges(blocks.size(), total, [&](qsizetype from, qsizetype to) {
    BaseTexts texts;
    for (qsizetype i = from; i < to; ++i) {
      // Only the earlier texts the blocks of one run share are kept while the next run is read.
      if (!texts.empty() && !texts.contains(blocks[i].base.get())) texts.clear();
      if (!decompressBlock(blocks[i], out + starts[static_cast<std::size_t>(i)], texts)) return false;
    }
    return true;
  });
  if (!whole) return std::nullopt;
  return plain;
}

std::optional<Project> HistorySnapshotCodec::decodeBlocks(const Blocks& blocks) {
  const std::optional<QByteArray> plain = blocks.plainText();
  if (!plain) return std::nullopt;
  try {
    return decodeJsonText<Project>(*plain);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Project> HistorySnapshotCodec::decodeData(const QByteArray& bytes) {
  const std::optional<QByteArray> plain = decompress(bytes);
  try {
    return decodeJsonText<Project>(plain ? *plain : bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorn
