/*
 * Exercises the JSON layer through small record types defined here, whose fromJson and toJson are
 * called by the generic encode and decode functions. The checks cover accepted forms, the kind and
 * path of each failure, and the canonical text that is written. Much of the rest compares lists
 * handled on several threads with the same lists handled in order: results, repair notes, reported
 * faults and text must not depend on the number of threads. Streaming tests add a sink that hands
 * over text while it is still being written.
 */
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Kind = JsonCodingError::Kind;

QJsonValue parse(const char* text) { return parseJsonText(QByteArray(text)); }

// A small record that exercises every getter.
struct Sample {
  QUuid id;
  QString name;
  double number = 0;
  qint64 count = 0;
  bool flag = false;
  QDateTime date;
  std::optional<QString> note;
  QList<QUuid> ids;
  QList<Sample> children;

  // The id and name use get and are required; the others have a fallback. Members are read in this
  // order, which decides the fault reported when a record has several. Children are read by this
  // same method, so a fault inside them carries a nested path.
  static Sample fromJson(const JsonObjectReader& r) {
    Sample s;
    s.id = r.get<QUuid>("id");
    s.name = r.get<QString>("name");
    s.number = r.getOr<double>("number", 0);
    s.count = r.getOr<qint64>("count", 0);
    s.flag = r.getOr<bool>("flag", false);
    // An absent date leaves the field invalid, and toJson uses that state to leave the member out
    // again.
    if (r.has("date")) s.date = r.get<QDateTime>("date");
    s.note = r.getOptional<QString>("note");
    s.ids = r.getOr<QList<QUuid>>("ids", {});
    s.children = r.getOr<QList<Sample>>("children", {});
    return s;
  }
  void toJson(JsonObjectWriter& w) const {
    w.put("id", id);
    w.put("name", name);
    w.put("number", number);
    w.put("count", count);
    w.put("flag", flag);
    // A default QDateTime is invalid and has no text to write, so the member is skipped.
    if (date.isValid()) w.put("date", date);
    w.putIfPresent("note", note);
    w.put("ids", ids);
    w.put("children", children);
  }
};

// One bad document with the failure expected from it. The path names the faulty value, but for a
// missing key it names the object that lacks the key, so an empty path stands for the root.
struct RejectCase {
  const char* json;
  Kind kind;
  const char* path;
};

TEST(JsonCodingTest, RejectsWrongTypesAndNamesThePath) {
  // Placeholder
  const RejectCase cases[] = {
      {R"({"name": "a"})", Kind::keyNotFound, ""},
      {R"({"id": null, "name": "a"})", Kind::valueNotFound, "id"},
      {R"({"id": 5, "name": "a"})", Kind::typeMismatch, "id"},
      {R"({"id": "{8A2C5A4E-0000-4000-8000-000000000001}", "name": "a"})", Kind::dataCorrupted, "id"},
      {R"({"id": "8A2C5A4E00004000800000000000000100000", "name": "a"})", Kind::dataCorrupted, "id"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-00000000000G", "name": "a"})", Kind::dataCorrupted, "id"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-0000000000011", "name": "a"})", Kind::dataCorrupted, "id"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": 3})", Kind::typeMismatch, "name"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "number": "1.5"})", Kind::typeMismatch, "number"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "count": 1.5})", Kind::dataCorrupted, "count"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "count": 1e19})", Kind::dataCorrupted, "count"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "count": true})", Kind::typeMismatch, "count"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "flag": 1})", Kind::typeMismatch, "flag"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "date": "2025-03-01T09:30:00"})",
       Kind::dataCorrupted, "date"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "date": "2025-03-01T09:30:00.5Z"})",
       Kind::dataCorrupted, "date"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "date": "2025-02-30T09:30:00Z"})",
       Kind::dataCorrupted, "date"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "date": "2025-03-01 09:30:00Z"})",
       Kind::dataCorrupted, "date"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "date": 1700000000})", Kind::typeMismatch,
       "date"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "ids": ["x"]})", Kind::dataCorrupted, "ids[0]"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "ids": {}})", Kind::typeMismatch, "ids"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "note": 1})", Kind::typeMismatch, "note"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a",
           "children": [{"id": "8A2C5A4E-0000-4000-8000-000000000002", "name": "b"},
                        {"id": "8A2C5A4E-0000-4000-8000-000000000003", "name": "c", "children": [{"name": 1}]}]})",
       Kind::keyNotFound, "children[1].children[0]"},
      {R"([1, 2])", Kind::typeMismatch, ""},
  };
  // In the nested row the innermost child has both a missing id and a numeric name. Since id is
  // read first, the result is keyNotFound at children[1].children[0], not a type mismatch at its
  // name.
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      decodeJsonText<Sample>(QByteArray(c.json));
      // This failure does not end the test, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path)) << error.what();
    }
  }
}

// A stored text is bounded: one at the bound reads, one past it fails as damaged data naming its path, instead of
// reaching the views that measure and draw it.
TEST(JsonCodingTest, TextsPastTheirBoundFailWithTheirPath) {
  // Puts the long text into the name of a child, so that the expected path has some depth. The
  // filler is ASCII, so its byte count equals its length as a QString.
  const auto document = [](qsizetype length) {
    return QByteArray(R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "name": "a", "children": [)") +
           R"({"id": "8A2C5A4E-0000-4000-8000-000000000002", "name": ")" +
           QByteArray(length, 'x') + R"("}]})";
  };
  EXPECT_EQ(decodeJsonText<Sample>(document(JsonReader::kMaximumStringLength)).children.at(0).name.size(),
            JsonReader::kMaximumStringLength);
  try {
    decodeJsonText<Sample>(document(JsonReader::kMaximumStringLength + 1));
    ADD_FAILURE() << "accepted";
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    EXPECT_EQ(error.pathText(), QStringLiteral("children[0].name"));
    // The bound is spelled out in this message check, so changing kMaximumStringLength means
    // changing the number here too.
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("longer than the 16777216")))
        << error.what();
  }
}

TEST(JsonCodingTest, ReadsAcceptedFormsExactly) {
  const Sample s = decodeJsonText<Sample>(QByteArray(R"({
      "id": "8a2c5a4e-00ab-4000-8000-0000000000ff", "name": "n", "number": 3, "count": 9007199254740993,
      "flag": true, "date": "2025-03-01T09:30:00Z", "note": null, "ids": [], "unknown": [1, 2]})"));
  EXPECT_EQ(s.id, QUuid::fromString(QStringLiteral("8A2C5A4E-00AB-4000-8000-0000000000FF")));
  EXPECT_EQ(s.number, 3.0);
  // This is 2^53 + 1, the first whole number a double cannot hold; a detour through one would give
  // 9007199254740992.
  EXPECT_EQ(s.count, 9007199254740993LL);  // not rounded through a double
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.date, QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));
  EXPECT_FALSE(s.note.has_value());

  // A whole number written with a fraction still reads as an integer.
  EXPECT_EQ(decodeJson<qint64>(parse(R"([3.0])").toArray().at(0)), 3);
  // The lowest 64-bit integer is a valid value and must not be caught by the range check that
  // refuses 1e19.
  EXPECT_EQ(decodeJson<qint64>(QJsonValue(std::numeric_limits<qint64>::min())), std::numeric_limits<qint64>::min());
}

TEST(JsonCodingTest, WritesCanonicalFormsAndLeavesOutAbsentOptionals) {
  Sample s;
  s.id = QUuid::fromString(QStringLiteral("8a2c5a4e-00ab-4000-8000-0000000000ff"));
  s.name = QStringLiteral("n");
  // The largest 64-bit integer shows a detour through a double as well: it would round up to
  // 9223372036854775808.
  s.count = std::numeric_limits<qint64>::max();
  // The 750 milliseconds are cut off when written, not rounded up to the next second. The reader
  // refuses fractions of a second, so writing them would make text that cannot be read back.
  s.date = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 750), Qt::UTC);
  const QJsonObject object = encodeJson(s).toObject();
  EXPECT_EQ(object.value(QStringLiteral("id")).toString(), QStringLiteral("8A2C5A4E-00AB-4000-8000-0000000000FF"));
  EXPECT_EQ(object.value(QStringLiteral("date")).toString(), QStringLiteral("2025-03-01T09:30:00Z"));
  EXPECT_FALSE(object.contains(QStringLiteral("note")));
  EXPECT_TRUE(object.value(QStringLiteral("ids")).isArray());

  const QByteArray text = encodeJsonText(s);
  EXPECT_TRUE(text.contains("9223372036854775807"));
  EXPECT_FALSE(text.contains("null"));
  // Sorted member order, deterministic text.
  EXPECT_LT(text.indexOf("\"children\""), text.indexOf("\"count\""));
  EXPECT_LT(text.indexOf("\"count\""), text.indexOf("\"id\""));
  // Text is compared with text, because the first write has already dropped the milliseconds and
  // the sample itself would not come back equal.
  EXPECT_EQ(encodeJsonText(decodeJsonText<Sample>(text)), text);
}

TEST(JsonCodingTest, UuidTextIsCanonicalUpperCase) {
  for (int i = 0; i < 100; ++i) {
    const QUuid uuid = QUuid::createUuid();
    // Qt writes the digits in lower case, so its text is raised to capitals to serve as the
    // reference.
    EXPECT_EQ(uuidText(uuid), uuid.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(uuidFromText(uuidText(uuid)), uuid);
  }
  EXPECT_EQ(uuidText(QUuid()), QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST(JsonCodingTest, ListsReadSideBySideMatchReadingInOrder) {
  QJsonArray numbers;
  for (int i = 0; i < 1000; ++i) numbers.append(i * 0.5);
  const JsonReader reader(numbers);
  // The argument sets how finely the list is divided: 10 leaves many runs of the thousand
  // elements, while 5000 is more than the list holds. Both must give the plain reading.
  EXPECT_EQ(reader.readListSideBySide<double>(10), reader.readList<double>());
  EXPECT_EQ(reader.readListSideBySide<double>(5000), reader.readList<double>());

  // With faults in several runs, the one of the lowest index is reported, as in order.
  QJsonArray faulty = numbers;
  faulty[900] = QStringLiteral("late");
  faulty[130] = QStringLiteral("early");
  try {
    JsonReader(faulty).readListSideBySide<double>(10);
    ADD_FAILURE() << "accepted";
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.pathText(), QStringLiteral("[130]"));
  }
}

// A record whose reader repairs some of what it reads, in lists read side by side inside lists read side by side.
struct Repaired {
  qint64 value = 0;
  QList<Repaired> inner;

  // The inner list is read before the element's own repair is noted, which fixes the order of
  // sentences that the test below expects. An element without "inner" keeps an empty list.
  static Repaired fromJson(const JsonObjectReader& r) {
    Repaired repaired{r.get<qint64>("value"), {}};
    if (r.has("inner")) repaired.inner = r.at("inner").readListSideBySide<Repaired>(3);
    // Multiples of seven stand in for values needing repair, and zero counts as one. The sentence
    // holds the path, so a note that lands in the wrong place can be told from the others.
    if (repaired.value % 7 == 0) r.noteRepair(QStringLiteral("%1 at %2").arg(repaired.value).arg(jsonPathText(r.path())));
    return repaired;
  }
};

// Every value of the lists, depth first, with the size of each inner list before its values.
QList<qint64> valuesOf(const QList<Repaired>& list) {
  // The sizes keep the grouping visible; without them, a value moved from an inner list to the
  // outer one could leave the flat list unchanged.
  QList<qint64> values;
  for (const Repaired& element : list) {
    values << element.value << element.inner.size();
    values += valuesOf(element.inner);
  }
  return values;
}

TEST(JsonCodingTest, RepairsNotedOnManyThreadsComeInTheOrderOfReadingOnOne) {
  QJsonArray outer;
  for (int i = 0; i < 400; ++i) {
    QJsonArray inner;
    // Inner lists have 0, 9, 18, 27 or 36 elements in turn, so the work per outer element is
    // uneven and threads are likely to finish out of order.
    for (int j = 0; j < (i % 5) * 9; ++j) inner.append(QJsonObject{{QStringLiteral("value"), i * 100 + j}});
    outer.append(QJsonObject{{QStringLiteral("value"), i}, {QStringLiteral("inner"), inner}});
  }
  const auto read = [&](qsizetype helpers, const QJsonValue& list, QStringList* sentences) {
    // The limit stays in scope until the lambda returns, so it covers the whole read. Zero helpers
    // means that the calling thread reads alone.
    const json_detail::ReadingHelperLimit limit(helpers);
    JsonReadRepairs repairs;
    // The repairs are reached through the root path node, so they must be declared before the
    // reader and outlive it.
    const QList<Repaired> result = JsonReader(list, JsonPathNode(&repairs)).readListSideBySide<Repaired>(4);
    *sentences = repairs.sentences();
    return valuesOf(result);
  };
  QStringList alone;
  const QList<qint64> one = read(0, outer, &alone);
  // Each element gives two entries, its value and its inner size. There are 400 outer elements and
  // 80 inner lists of each length, so 7600 elements and 15200 entries.
  ASSERT_EQ(one.size(), 2 * (400 + 80 * (9 + 18 + 27 + 36)));
  // Makes sure there are plenty of sentences to put in order; comparing empty or very short lists
  // would prove little.
  ASSERT_GT(alone.size(), 500);
  // Each element's repairs after those of its inner list.
  EXPECT_EQ(alone.first(), QStringLiteral("0 at [0]"));
  // Element 1 has the inner values 100 to 108, of which 105 alone is a multiple of seven. Its own
  // value 1 needs no repair, so this sentence comes straight after the one for element 0.
  EXPECT_EQ(alone.at(1), QStringLiteral("105 at [1].inner[5]"));
  for (const qsizetype helpers : {qsizetype(1), qsizetype(2), qsizetype(64)}) {
    QStringList many;
    // The single-threaded result is the reference for every helper count, from one helper to more
    // than many machines have cores.
    EXPECT_EQ(read(helpers, outer, &many), one) << helpers;
    EXPECT_EQ(many, alone) << helpers;
  }

  // A fault inside a later inner list and one inside an earlier one: the earlier is reported, however it is read.
  QJsonArray faulty = outer;
  // Both indexes exist: element 394 has 36 inner values and element 203 has 27.
  for (const auto& [i, j] : {std::pair{394, 20}, std::pair{203, 5}}) {
    // Qt's JSON containers are values, so each level is copied out, changed and stored back;
    // changing the copy alone would leave the outer array as it was.
    QJsonObject element = faulty.at(i).toObject();
    QJsonArray inner = element.value(QStringLiteral("inner")).toArray();
    inner[j] = QJsonObject{{QStringLiteral("value"), QStringLiteral("late")}};
    element[QStringLiteral("inner")] = inner;
    faulty[i] = element;
  }
  for (const qsizetype helpers : {qsizetype(0), qsizetype(64)}) {
    QStringList ignored;
    try {
      read(helpers, faulty, &ignored);
      ADD_FAILURE() << "accepted";
    } catch (const JsonDecodingError& error) {
      // The path runs down to the member that failed, through both levels of lists read side by
      // side.
      EXPECT_EQ(error.pathText(), QStringLiteral("[203].inner[5].value")) << helpers;
    }
  }
}

TEST(JsonCodingTest, ListsWrittenSideBySideMatchWritingInOrder) {
  QList<double> numbers;
  for (int i = 0; i < 1000; ++i) numbers.append(i * 0.5);
  JsonObjectWriter inOrder{JsonPathNode()};
  inOrder.put("values", numbers);
  for (const qsizetype perThread : {qsizetype(10), qsizetype(5000)}) {
    JsonObjectWriter sideBySide{JsonPathNode()};
    sideBySide.putListSideBySide("values", numbers, perThread);
    EXPECT_EQ(sideBySide.take(), inOrder.take()) << perThread;
    // The take() above handed the finished object out, so the reference is filled again for the
    // next round.
    inOrder.put("values", numbers);
  }

  // A value with no JSON form in several runs: the one of the lowest index is reported.
  numbers[900] = std::nan("");
  numbers[130] = std::numeric_limits<double>::infinity();
  try {
    JsonObjectWriter(JsonPathNode()).putListSideBySide("values", numbers, 10);
    ADD_FAILURE() << "accepted";
  } catch (const JsonCodingError& error) {
    // Index 900 holds a NaN and 130 an infinity. Whichever thread fails first, the caller sees the
    // lower index, as a write in order would report it.
    EXPECT_EQ(error.pathText(), QStringLiteral("values[130]"));
  }
}

// Long lists written side by side inside objects whose members are put out of key order, one level inside
// another: the text keeps the runs from other threads apart until the end, and reordering an object must
// still move them with their member.
struct RunHolder {
  QString label;
  QList<Sample> samples;
  QList<RunHolder> inner;

  static RunHolder fromJson(const JsonObjectReader& r) {
    return RunHolder{r.get<QString>("label"), r.getList<Sample>("samples"), r.getList<RunHolder>("inner")};
  }
  // Sorted by key the order would be inner, label, samples, so "inner" has to move ahead of
  // members already written. The limits of 16 and 1 per thread make even modest lists split.
  void toJson(JsonObjectWriter& w) const {
    w.put("label", label);
    w.putListSideBySide("samples", samples, 16);
    w.putListSideBySide("inner", inner, 1);
  }
};

TEST(JsonCodingTest, TextOfListsWrittenSideBySideIsTheTextOfTheirTree) {
  RunHolder outer{QStringLiteral("outer"), {}, {}};
  for (int h = 0; h < 5; ++h) {
    RunHolder holder{QStringLiteral("holder %1").arg(h), {}, {}};
    // The lengths run from 3000 to 3028, so the boundaries between runs do not fall in the same
    // places in each holder.
    for (int i = 0; i < 3000 + 7 * h; ++i) {
      Sample sample;
      // A version 5 UUID is computed from its input, so each run of the test builds the same
      // document.
      sample.id = QUuid::createUuidV5(QUuid(), QString::number(h * 10000 + i));
      sample.name = QStringLiteral("sample/%1").arg(i);
      sample.number = i * 0.25;
      sample.ids = {sample.id};
      holder.samples.append(sample);
    }
    outer.inner.append(holder);
  }
  // Gives the outer object a long list of its own, so that text from other threads has to be moved
  // at both levels.
  outer.samples = outer.inner[0].samples;
  // The tree built in memory is the reference; the direct text must match it byte for byte in both
  // styles below.
  const QJsonValue tree = encodeJson(outer);
  for (const JsonTextStyle style : {JsonTextStyle{true, true, true}, JsonTextStyle{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << style.indented);
    const QByteArray text = encodeJsonText(outer, style);
    EXPECT_EQ(text, writeJsonText(tree, style));
  }
  // With the third flag off, the text is checked by what it parses to and not by its bytes.
  EXPECT_EQ(parseJsonText(encodeJsonText(outer, JsonTextStyle{false, false, false})), tree);
}

// A sink streaming its text hands over the document in order as it finishes it; one that must reorder an
// object across what it handed over says so first, and the text it then gives whole is still the tree's.
class RecordingStream : public JsonTextSink::Stream {
 public:
  void piece(const JsonTextPiece& piece) override {
    // The view returned by read may point into this buffer, so it must live until the text has
    // been copied.
    std::string buffer;
    const std::string_view text = piece.read(buffer);
    // Once a reordering is announced, later pieces no longer continue what was collected, so
    // collecting stops. Pieces are still counted.
    if (!reordered) given.append(text.data(), static_cast<qsizetype>(text.size()));
    ++pieces;
  }
  void reordering() override { reordered = true; }
  QByteArray given;
  int pieces = 0;
  bool reordered = false;
};

struct SortedHolder {
  QString label;
  QList<Sample> samples;

  static SortedHolder fromJson(const JsonObjectReader& r) {
    return SortedHolder{r.get<QString>("label"), r.getList<Sample>("samples")};
  }
  // "label" sorts before "samples", so this object can be streamed without moving anything. A new
  // member must keep the key order, or the streaming test would see a reordering.
  void toJson(JsonObjectWriter& w) const {
    w.put("label", label);
    w.putListSideBySide("samples", samples, 16);
  }
};

// Holders written on threads of their own: each is one long run of the text, however many cores there are.
struct SortedShelf {
  QString label;
  QList<SortedHolder> holders;

  static SortedShelf fromJson(const JsonObjectReader& r) {
    return SortedShelf{r.get<QString>("label"), r.getList<SortedHolder>("holders")};
  }
  // The keys are already in order: holders, label, list. The same holders are written twice, once
  // by a plain put and once with one holder per thread, so both ways pass through the stream.
  void toJson(JsonObjectWriter& w) const {
    w.put("holders", holders);
    w.put("label", label);
    w.putListSideBySide("list", holders, 1);
  }
};

TEST(JsonCodingTest, StreamedTextIsTheDocumentUnlessAReorderingSaysOtherwise) {
  QList<Sample> samples;
  // The list is this long so that the text is handed over in several pieces, which the test checks
  // further down.
  for (int i = 0; i < 20000; ++i) {
    Sample sample;
    sample.id = QUuid::createUuidV5(QUuid(), QString::number(i));
    sample.name = QStringLiteral("sample %1").arg(i);
    sample.number = i * 0.25;
    samples.append(sample);
  }
  const JsonTextStyle style{true, true, true};
  // Writes the value through a sink with the recorder attached and returns the text that the sink
  // gives at the end. The caller can then compare what was handed over on the way with the
  // complete document.
  const auto streamed = [&](const auto& value, RecordingStream& stream) {
    JsonTextSink sink(style);
    // The stream has to be attached before writing starts, since pieces are handed over during the
    // write.
    sink.setStream(&stream);
    writeJsonTextOf(value, sink, JsonPathNode());
    QByteArray whole;
    std::string buffer;
    for (const JsonTextPiece& piece : sink.takePieces()) {
      // One buffer serves all pieces, so each text is appended before the next read may overwrite
      // it.
      const std::string_view text = piece.read(buffer);
      whole.append(text.data(), static_cast<qsizetype>(text.size()));
    }
    return whole;
  };

  // Members written in key order: nothing is reordered, and what was handed over, in several pieces, is the text.
  SortedShelf shelf{QStringLiteral("shelf"), {}};
  for (int h = 0; h < 3; ++h) shelf.holders.append(SortedHolder{QStringLiteral("holder %1").arg(h), samples});
  RecordingStream sorted;
  const QByteArray sortedText = streamed(shelf, sorted);
  EXPECT_FALSE(sorted.reordered);
  // Shows that the text really came in parts; a single handover at the end would satisfy the
  // equality below as well.
  EXPECT_GT(sorted.pieces, 2);
  EXPECT_EQ(sorted.given, sortedText);
  // The sink's text has no final line break, while writeJsonText ends with one in this style.
  EXPECT_EQ(sortedText + "\n", writeJsonText(encodeJson(shelf), style));

  // Members out of key order around lists written apart: the reordering is said, and the whole text is the tree's.
  RunHolder outer{QStringLiteral("outer"), samples, {}};
  // "inner" is written after the long "samples" list but sorts before it, so text already handed
  // over would have to move. That forces the announcement.
  outer.inner = {RunHolder{QStringLiteral("inner"), samples, {}}};
  RecordingStream unsorted;
  const QByteArray unsortedText = streamed(outer, unsorted);
  EXPECT_TRUE(unsorted.reordered);
  // What was handed over before the announcement is not the document, so a receiver must drop it
  // and use the whole text.
  EXPECT_NE(unsorted.given, unsortedText);
  EXPECT_EQ(unsortedText + "\n", writeJsonText(encodeJson(outer), style));
}

TEST(JsonCodingTest, UuidTextsOfEveryShapeAreCheckedStrictly) {
  EXPECT_EQ(uuidFromText(u"8a2c5a4e-00ab-4000-8000-0000000000ff"),
            QUuid::fromString(QStringLiteral("8A2C5A4E-00AB-4000-8000-0000000000FF")));
  // Several of these keep the right length of 36 and spoil one character: a zero for the first
  // dash, a "g" for a digit, a plus for the last dash. A check of length alone would let them
  // through.
  for (const char16_t* text : {u"8a2c5a4e-00ab-4000-8000-0000000000f", u"{8a2c5a4e-00ab-4000-8000-0000000000f}",
                               u"8a2c5a4e000ab-4000-8000-0000000000ff", u"8a2c5a4e-00ab-4000-8000-0000000000fg",
                               u"8a2c5a4e-00ab-4000-8000+0000000000ff", u"8a2c5a4e-00ab-4000-80000000000000ff"}) {
    EXPECT_FALSE(uuidFromText(text).has_value()) << QString::fromUtf16(text).toStdString();
  }
}

TEST(JsonCodingTest, NonFiniteNumbersFailTheWriteWithTheirPath) {
  Sample child;
  child.number = std::numeric_limits<double>::quiet_NaN();
  Sample parent;
  // A good child comes first, so the expected index 1 shows that the path names the failing
  // element and not simply the list.
  parent.children = {Sample(), child};
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    parent.children[1].number = bad;
    try {
      encodeJsonText(parent);
      ADD_FAILURE() << "written";
    } catch (const JsonEncodingError& error) {
      EXPECT_EQ(error.kind(), Kind::invalidValue);
      EXPECT_EQ(error.pathText(), QStringLiteral("children[1].number"));
    }
  }
}

TEST(JsonCodingTest, InvalidTextFailsAsCorruptedData) {
  try {
    decodeJsonText<Sample>(QByteArray("{\"id\": "));
    ADD_FAILURE();
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    // The text breaks off before any member can be read, so the fault belongs to the document as a
    // whole and has no path.
    EXPECT_TRUE(error.path().isEmpty());
  }
}

struct Shape {
  enum class Case { circle, square, none } which = Case::none;
  double size = 0;

  // singleCase returns the one listed name that is present and fails on none or several. The
  // payload is read only after that, so a wrong number of cases is reported before a bad payload.
  static Shape fromJson(const JsonObjectReader& r) {
    const QString name = r.singleCase({"circle", "square", "none"});
    if (name == QLatin1String("none")) {
      // This case has no payload, but its value must still be an object; the call is made for that
      // check and its result is not needed.
      r.at("none").readObject();
      return Shape{};
    }
    return Shape{name == QLatin1String("circle") ? Case::circle : Case::square, r.casePayload<double>(name)};
  }
  void toJson(JsonObjectWriter& w) const {
    if (which == Case::none) {
      w.putEmptyCase("none");
    } else {
      w.putCase(which == Case::circle ? "circle" : "square", size);
    }
  }
};

TEST(JsonCodingTest, EnumerationsWithPayloadAreOneMemberObjects) {
  // "other" is not among the names given to singleCase, so it does not count as a second case.
  const Shape circle = decodeJsonText<Shape>(QByteArray(R"({"circle": {"_0": 2}, "other": 1})"));
  EXPECT_EQ(circle.which, Shape::Case::circle);
  EXPECT_EQ(circle.size, 2.0);
  EXPECT_EQ(jsonText(encodeJson(circle), false), QByteArray(R"({"circle":{"_0":2}})"));
  EXPECT_EQ(jsonText(encodeJson(Shape{}), false), QByteArray(R"({"none":{}})"));

  for (const char* bad : {R"({})", R"({"circle": {"_0": 1}, "square": {"_0": 1}})", R"({"triangle": {"_0": 1}})"}) {
    SCOPED_TRACE(bad);
    try {
      // The list around the bad object gives it a path of its own. "[0]" shows that the fault is
      // placed on the object and not on one of its members.
      decodeJsonText<QList<Shape>>(QByteArray("[") + bad + "]");
      ADD_FAILURE();
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), Kind::typeMismatch);
      EXPECT_EQ(error.description(), QStringLiteral("Invalid number of keys found, expected one."));
      EXPECT_EQ(error.pathText(), QStringLiteral("[0]"));
    }
  }
  try {
    // The case is found but its "_0" is missing, so the path stops at "circle", the object that
    // lacks the key.
    decodeJsonText<Shape>(QByteArray(R"({"circle": {}})"));
    ADD_FAILURE();
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.kind(), Kind::keyNotFound);
    EXPECT_EQ(error.pathText(), QStringLiteral("circle"));
  }
}

TEST(JsonCodingTest, HasherFoldsNegativeZeroAndSeparatesFields) {
  Hasher a, b, c;
  a.addDouble(0.0);
  // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would give
  // equal values different hashes.
  b.addDouble(-0.0);
  c.addDouble(1.0);
  EXPECT_EQ(a.finalize(), b.finalize());
  EXPECT_NE(a.finalize(), c.finalize());
  Hasher d, e;
  // Both hashers receive the letters "abc" in total. They must still differ, so the place where
  // one text ends has to enter the hash.
  d.addString(u"ab");
  d.addString(u"c");
  e.addString(u"a");
  e.addString(u"bc");
  EXPECT_NE(d.finalize(), e.finalize());
}

}  // namespace
}  // namespace vorn
