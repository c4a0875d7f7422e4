#include "storage/DocumentTextMemo.h"

#include "model/JsonCoding.h"
#include "model/JsonText.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vorn {
namespace {

// A record of long lists whose runs the memo keeps, as a track's clips are.
struct MemoNote {
  QUuid id;
  qint64 serial = 0;
  QString text;

  static MemoNote fromJson(const JsonObjectReader& r) {
    return MemoNote{r.get<QUuid>("id"), r.get<qint64>("serial"), r.get<QString>("text")};
  }
  void toJson(JsonObjectWriter& w) const {
    w.put("id", id);
    w.put("serial", serial);
    w.put("text", text);
  }
  friend bool operator==(const MemoNote&, const MemoNote&) = default;
};

std::size_t jsonRunKey(const MemoNote& note) { return static_cast<std::size_t>(note.serial); }

// A list of notes between two other members; `namesAfter` writes a member after the list whose name sorts before
// it, so the object is put in key order when it closes, across the pieces the list's runs made.
struct MemoHolder {
  QString label;
  QList<MemoNote> notes;
  bool namesAfter = false;

  static MemoHolder fromJson(const JsonObjectReader& r) {
    return MemoHolder{r.get<QString>("label"), r.getList<MemoNote>("notes"), r.getOr<bool>("after", false)};
  }
  void toJson(JsonObjectWriter& w) const {
    w.put("label", label);
    w.putListSideBySide("notes", notes, 64);
    if (namesAfter) w.put("after", true);
  }
};

// Holders written on threads of their own, each inside a list the memo does not keep; `namesAfter` as above, for
// the document's own object, which is then reordered across every piece the sink has handed over.
struct MemoShelf {
  QList<MemoHolder> holders;
  bool namesAfter = false;

  static MemoShelf fromJson(const JsonObjectReader& r) {
    return MemoShelf{r.getList<MemoHolder>("holders"), r.getOr<bool>("after", false)};
  }
  void toJson(JsonObjectWriter& w) const {
    w.putListSideBySide("holders", holders, 1);
    if (namesAfter) w.put("after", true);
  }
};

// Takes the text as the file writer does: each piece as it comes, packed ones unpacked into one buffer it reuses.
class ReadingStream : public JsonTextSink::Stream {
 public:
  void piece(const JsonTextPiece& piece) override {
    if (reordered) return;
    const std::string_view text = piece.read(m_buffer);
    given.append(text);
    if (piece.isPacked()) ++packed;
  }
  void reordering() override { reordered = true; }

  std::string given;
  int packed = 0;
  bool reordered = false;

 private:
  std::string m_buffer;
};

// Each note's text is long enough for a run of them (cut after every serial that is a multiple of 128) to be a piece
// of its own.
MemoHolder holderOf(int number, int notes, bool namesAfter) {
  MemoHolder holder{QStringLiteral("holder %1").arg(number), {}, namesAfter};
  for (int i = 0; i < notes; ++i) {
    const qint64 serial = number * 100'000 + i;
    holder.notes.append(MemoNote{QUuid::createUuidV5(QUuid(), QString::number(serial)), serial,
                                 QStringLiteral("note %1 \u00E9t\u00E9 \"quoted\" / ").arg(i).repeated(20)});
  }
  return holder;
}

struct Written {
  std::string streamed;
  bool reordered = false;
  int streamedPacked = 0;
  std::string pieces;
  int packedPieces = 0;
  std::string document;
  // What the first of the two writings kept, and took from the writing before.
  qsizetype kept = 0;
  qsizetype taken = 0;
};

// One writing of the shelf with the memo, streamed and taken as pieces; then a second, which takes every run from the
// first, taken as one document.
Written writtenWith(const MemoShelf& shelf, DocumentTextMemo& memo, const JsonTextStyle& style) {
  Written written;
  {
    EXPECT_TRUE(memo.tryBegin());
    ReadingStream stream;
    JsonTextSink sink(style);
    sink.setRunMemo(&memo);
    sink.setStream(&stream);
    writeJsonTextOf(shelf, sink, JsonPathNode());
    std::string buffer;
    for (const JsonTextPiece& piece : sink.takePieces()) {
      written.pieces.append(piece.read(buffer));
      if (piece.isPacked()) ++written.packedPieces;
    }
    written.streamed = stream.given;
    written.reordered = stream.reordered;
    written.streamedPacked = stream.packed;
    memo.finish();
    written.kept = memo.keptRunCount();
    written.taken = memo.takenRunCount();
  }
  // The same runs taken again, into a whole document.
  EXPECT_TRUE(memo.tryBegin());
  JsonTextSink sink(style);
  sink.setRunMemo(&memo);
  writeJsonTextOf(shelf, sink, JsonPathNode());
  const QByteArray document = sink.takeDocument();
  written.document.assign(document.constData(), static_cast<std::size_t>(document.size()));
  memo.finish();
  return written;
}

std::string writtenWithout(const MemoShelf& shelf, const JsonTextStyle& style) {
  JsonTextSink sink(style);
  writeJsonTextOf(shelf, sink, JsonPathNode());
  const QByteArray document = sink.takeDocument();
  return std::string(document.constData(), static_cast<std::size_t>(document.size()));
}

TEST(DocumentTextMemoTest, TextTakenPackedFromTheMemoIsTheTextOfAWritingWithoutIt) {
  const JsonTextStyle style{true, true, true};
  MemoShelf shelf;
  shelf.holders = {holderOf(1, 2600, false), holderOf(2, 1900, true), holderOf(3, 40, true)};
  const auto reorderedHolders = [](const MemoShelf& s) {
    return std::count_if(s.holders.begin(), s.holders.end(), [](const MemoHolder& h) { return h.namesAfter; });
  };

  struct Edit {
    const char* name;
    std::function<void(MemoShelf&)> apply;
    // Whether most runs come from the memo, still packed.
    bool takesMost;
  };
  const std::vector<Edit> edits = {
      {"the first writing", [](MemoShelf&) {}, false},
      {"unchanged", [](MemoShelf&) {}, true},
      {"a note changed", [](MemoShelf& s) { s.holders[0].notes[700].text = QStringLiteral("changed"); }, true},
      {"a note changed in the reordered holder",
       [](MemoShelf& s) { s.holders[1].notes[1500].text = QStringLiteral("changed \\ too"); }, true},
      {"a note inserted at the start",
       [](MemoShelf& s) {
         MemoNote note = s.holders[1].notes[0];
         note.serial = 999'999;
         s.holders[1].notes.prepend(note);
       },
       true},
      {"a note removed", [](MemoShelf& s) { s.holders[0].notes.removeAt(1200); }, true},
      {"a holder relabelled", [](MemoShelf& s) { s.holders[1].label = QStringLiteral("relabelled"); }, true},
      {"holders swapped", [](MemoShelf& s) { s.holders.swapItemsAt(0, 1); }, true},
      {"the first holder no longer reordered", [](MemoShelf& s) { s.holders[0].namesAfter = false; }, true},
      {"the document reordered", [](MemoShelf& s) { s.namesAfter = true; }, true},
      {"a note changed in the reordered document",
       [](MemoShelf& s) { s.holders[1].notes[20].text = QStringLiteral("changed once more"); }, true},
      {"the document no longer reordered", [](MemoShelf& s) { s.namesAfter = false; }, true},
      {"no holder reordered", [](MemoShelf& s) { s.holders[2].namesAfter = false; }, true},
      {"every note changed",
       [](MemoShelf& s) {
         for (MemoHolder& holder : s.holders) {
           for (MemoNote& note : holder.notes) note.text += QStringLiteral("!");
         }
       },
       false},
  };
  DocumentTextMemo memo(style);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply(shelf);
    const std::string expected = writtenWithout(shelf, style);
    ASSERT_EQ(expected, writeJsonText(encodeJson(shelf), style).toStdString());
    const Written written = writtenWith(shelf, memo, style);
    // A document written indented ends in a line break the pieces leave to their writer.
    ASSERT_EQ(written.pieces + "\n", expected);
    ASSERT_EQ(written.document, expected);
    EXPECT_GT(written.kept, 30);
    // Only the document's own object is reordered across what the sink handed over.
    EXPECT_EQ(written.reordered, shelf.namesAfter);
    if (!written.reordered) {
      EXPECT_EQ(written.streamed + "\n", expected);
    }
    if (edit.takesMost) {
      EXPECT_GE(written.taken, written.kept - 3);
      // A reordered object joins its pieces, unpacking what it took: the runs of the holders that are not reordered
      // stay packed (the long holder's five full runs, or the other's three), unless the whole document is.
      if (shelf.namesAfter) {
        EXPECT_EQ(written.packedPieces, 0);
      } else {
        EXPECT_GE(written.packedPieces, reorderedHolders(shelf) == 0 ? 8 : 3);
        EXPECT_EQ(written.streamedPacked, written.packedPieces);
      }
    } else {
      EXPECT_LT(written.taken, written.kept / 2);
      EXPECT_EQ(written.packedPieces, 0);
    }
  }
}

}  // namespace
}  // namespace vorn
