#pragma once

#include "model/Project.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

namespace vorn {

// The bytes in which the undo history holds a whole project, in memory and in the journal: the project's
// compact JSON, LZ4-compressed inside a small frame ("VLZ4", then the JSON's length as a little-endian
// 64-bit number, then the block). JSON of 8 MB or more is compressed in blocks side by side, in a frame of
// its own ("VLZB", the length, the block count as 32 bits, each block's plain and compressed sizes as 32
// bits each, then the blocks). Decoding also takes plain JSON, and refuses frames that claim to expand
// beyond kMaxExpandedBytes or beyond what their blocks could hold, so a damaged or hostile journal cannot
// make us allocate without bound.
//
// In memory the history keeps a snapshot as its blocks (Blocks), cut where the JSON's own content says
// (so an edit changes only the blocks around it) and compressed one by one: a block whose text equals one
// of the snapshot encoded before it is that block, shared, so steps that differ by a few clips cost little
// more than those clips. A run of clips that changed (an edit that moves every clip changes them all) is
// compressed with zstd against its text in the snapshot before, which it refers to as its prefix: the step
// then costs about what changed in the text. Such a block needs the earlier text to be read back, so after a few of
// them in a row a run is compressed on its own again, and the journal is always given blocks that stand
// alone.
class HistorySnapshotCodec {
 public:
  static constexpr qint64 kMaxExpandedBytes = qint64(1) << 30;
  // No LZ4 block expands more than this: a match costs at least one byte per 255 bytes it repeats.
  static constexpr quint64 kMaxExpansionRatio = 255;
  // How many blocks in a row may each be compressed against the one before.
  static constexpr int kMaximumChain = 16;

  struct Base;
  // One compressed block, known by the first 128 bits of its text's SHA-256 and the text's length, the same
  // in every process (the journal keeps them, and later sessions look blocks up by them): LZ4 on its own, or zstd
  // on its own as the journal keeps it (`zstd`), or, with a base, zstd with [baseFrom, baseFrom + baseSize) of the
  // base's text as its prefix.
  struct Block {
    quint64 hash = 0;
    quint64 check = 0;
    qint32 plainSize = 0;
    QByteArray packed;
    std::shared_ptr<const Base> base;
    qint32 baseFrom = 0;
    qint32 baseSize = 0;
    bool zstd = false;
  };
  // The blocks of an earlier text that later blocks were compressed against, and how many bases deep
  // reading them goes.
  struct Base {
    QList<Block> blocks;
    qint64 plainSize = 0;
    int depth = 0;
  };
  struct Blocks {
    QList<Block> blocks;
    qint64 plainSize = 0;

    // The "VLZB" frame of these blocks, as the journal keeps the snapshot: blocks compressed against an
    // earlier text are compressed again on their own.
    QByteArray frame() const;
    // The text the blocks hold; nothing when a block does not decompress.
    std::optional<QByteArray> plainText() const;
  };

  // The block known by its text as every block made now is; false, the block left as it was, when it does not
  // decompress. Journals written before the keys came from the text alone hold keys no later session makes.
  static bool keyedByText(Block& block);

  // The block as the journal keeps it: zstd on its own, which packs JSON about twice as tightly as LZ4 and
  // needs no earlier text to read. Nothing when it does not decompress or compress.
  static std::optional<Block> packedForJournal(const Block& block);
  // A snapshot's bytes (a frame, or plain JSON) as blocks that stand alone, cut as the encoder cuts them;
  // bytes that are no frame are taken as the text, as decoding takes them.
  static std::optional<Blocks> blocksOfData(const QByteArray& bytes);
  // The project's JSON as blocks that stand alone. Nothing when it has no JSON form (logged).
  static std::optional<Blocks> standAloneBlocks(const Project& project);

  // Nothing when the project has no JSON form (logged); the plain JSON when compression fails.
  static std::optional<QByteArray> encodeData(const Project& project);
  // Nothing when the bytes hold no project.
  static std::optional<Project> decodeData(const QByteArray& bytes);

  // What the encoder keeps of the snapshot it encoded last, so the next one writes only the tracks and the
  // runs of clips that changed and compresses only the blocks that changed: each track as it was (its clips
  // the same list the project held, kept alive here) with its blocks and its runs of clips, and the blocks
  // of the rest of the project.
  // A run of a track's clips, written and compressed on its own: its place in the track's clips and its
  // blocks.
  // The run's text, when this snapshot wrote the run, is kept for the next snapshot's version of the run to be
  // compressed against (a run taken unchanged from the snapshot before keeps none, and is read back from its
  // blocks when it changes, so a long run of small edits holds the text of what they changed, not of the whole
  // project); its blocks are kept as the base that version will name.
  struct RunMemo {
    qsizetype from = 0;
    qsizetype count = 0;
    QList<Block> blocks;
    QByteArray text;
    std::shared_ptr<const Base> base;
  };
  struct TrackMemo {
    Track track;
    bool leadingComma = false;
    QList<Block> blocks;
    // Empty when the track was written whole.
    QList<RunMemo> runs;
  };
  // Blocks kept elsewhere, known by their text: the blocks of the journal as it was read.
  struct StoredBlocks;
  struct Memo {
    QList<TrackMemo> tracks;
    QList<Block> outer;
    // The project without its tracks as it was written, when its text was cut where the tracks go, and how
    // many of the outer blocks come before them: an equal one keeps those blocks without being written again.
    std::optional<Project> frame;
    qsizetype outerHead = 0;
    // A text written anew that is the text of a stored block (a run of clips as one block, or cut as the
    // encoder cuts) takes that block, so a step encoded after the project is reopened is made of the journal's
    // blocks wherever it did not change, and the journal takes it without writing them again. Kept from one
    // encoding to the next.
    std::shared_ptr<const StoredBlocks> stored;
  };
  // The blocks as a memo's stored blocks.
  static std::shared_ptr<const StoredBlocks> storedBlocks(QList<Block> blocks);
  // Every block of the memo packed as the journal keeps it (see packedForJournal), the blocks its runs name as
  // their bases too, so that a step made of them is written to the journal as it is. False when a block does
  // not pack; the memo is then left as it was.
  static bool packForJournal(Memo& memo);

  // The project's blocks, taking from the memo every track and every block that did not change, and
  // leaving the memo describing this project. Nothing when the project has no JSON form (logged) or
  // compression fails; the memo is then left as it was.
  static std::optional<Blocks> encodeBlocks(const Project& project, Memo& memo);
  // Nothing when the blocks hold no project.
  static std::optional<Project> decodeBlocks(const Blocks& blocks);

  static QByteArray compress(const QByteArray& plain);
  // Nothing when the bytes are not a well-formed frame.
  static std::optional<QByteArray> decompress(const QByteArray& framed);
};

}  // namespace vorn
