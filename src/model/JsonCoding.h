#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

// The strict JSON coding layer that every record of the project document uses.
//
// Qt's JSON classes convert silently (a string read as a number gives 0, a missing member gives
// null); the readers here check the JSON type before every read and fail with a
// JsonDecodingError that names the path of keys to the offending value ("tracks[0].clips[2].id").
// Reading a record fails as a whole at the first error; nothing is repaired or defaulted unless the
// record asks for a default.
//
// Conventions the layer fixes:
//  - UUIDs: written as 36 upper-case characters without braces; read with a strict 8-4-4-4-12 check
//    (either letter case).
//  - Dates: ISO 8601 in UTC with whole seconds and "Z" (2025-03-01T09:30:00Z), nothing else is read.
//  - Integers: signed 64-bit, kept exact; a JSON number read as an integer must be whole and fit.
//  - Doubles: a non-finite value cannot be written: the write fails with a JsonEncodingError.
//  - Optionals: absent and null read alike (getOptional/getOr); absent ones are never written as null
//    (putIfPresent).
//  - Enumerations with stored texts: specialise JsonEnumTraits<E>; legacy texts may be accepted by
//    fromText and are never written, because writing always goes through toText.
//  - Enumerations whose cases carry values: one-member objects, read with JsonObjectReader::singleCase
//    (fails with "Invalid number of keys found, expected one.") and written with putCase.
//
// A record takes part by declaring
//     static Record fromJson(const JsonObjectReader& reader);
//     void toJson(JsonObjectWriter& writer) const;
// and is then read and written with get<Record>/put and the top-level decodeJson/encodeJson.
//
// Readers and writers are cheap views that point at their parent for the path; a child must not
// outlive the reader it was taken from (use them within one decoding call). Keys given as
// `const char*` are kept by pointer: pass string literals, or QString keys for names made at run time.

namespace vorn {

// One step of a coding path: a member name, or an index into an array when index >= 0.
struct JsonPathElement {
  QString key;
  qsizetype index = -1;

  friend bool operator==(const JsonPathElement&, const JsonPathElement&) = default;
};

using JsonPath = QList<JsonPathElement>;

// "timeline.tracks[0].clips[3].startTime"; the empty path is "".
QString jsonPathText(const JsonPath& path);

class JsonCodingError : public std::exception {
 public:
  enum class Kind {
    keyNotFound,    // a required member is absent
    valueNotFound,  // a required member holds null
    typeMismatch,   // a JSON value of the wrong type
    dataCorrupted,  // a value of the right type that cannot be read (unknown stored text, bad UUID text...)
    invalidValue,   // writing only: a value that has no JSON form (a non-finite number)
  };

  JsonCodingError(Kind kind, JsonPath path, QString description);

  Kind kind() const { return m_kind; }
  const JsonPath& path() const { return m_path; }
  QString pathText() const { return jsonPathText(m_path); }
  const QString& description() const { return m_description; }
  // Path and description together, for logs and messages.
  QString message() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  Kind m_kind;
  JsonPath m_path;
  QString m_description;
  QByteArray m_what;
};

class JsonDecodingError : public JsonCodingError {
 public:
  using JsonCodingError::JsonCodingError;
};

class JsonEncodingError : public JsonCodingError {
 public:
  using JsonCodingError::JsonCodingError;
};

// What the readers repaired in a document they accepted, each in a sentence for the person who opens
// it. A decode collects them when it is handed a list; readers on any thread add theirs.
class JsonReadRepairs {
 public:
  void add(const QString& sentence);
  QStringList sentences() const;

 private:
  mutable std::mutex m_mutex;
  QStringList m_sentences;
};

// How dates are read where another form than the project document's is the rule (the back end's answers): a
// parser of the date text and the description a text it rejects fails with (followed by the text).
struct JsonDateRule {
  std::optional<QDateTime> (*parse)(QStringView text) = nullptr;
  const char* failureDescription = "";
};

// A link of a coding path kept on the stack while records are read or written; the path is only
// built when an error needs it. The root of a decoding may carry the list its readers note repairs in,
// or a date rule that every date under it is read by.
class JsonPathNode {
 public:
  JsonPathNode() = default;
  explicit JsonPathNode(JsonReadRepairs* repairs) : m_repairs(repairs) {}
  explicit JsonPathNode(const JsonDateRule* dateRule) : m_dateRule(dateRule) {}
  JsonPathNode(const JsonPathNode* parent, const char* key) : m_parent(parent), m_literalKey(key) {}
  JsonPathNode(const JsonPathNode* parent, QString key) : m_parent(parent), m_key(std::move(key)) {}
  // A name that outlives the node (a map's key while its value is written), kept without a copy.
  JsonPathNode(const JsonPathNode* parent, const QString* key) : m_parent(parent), m_keyOf(key) {}
  JsonPathNode(const JsonPathNode* parent, qsizetype index) : m_parent(parent), m_index(index) {}
  // A step that adds nothing to the path and collects the repairs noted below it in `repairs` (a part of a list
  // read on another thread, whose repairs are told in the list's order once every part is read).
  static JsonPathNode collectingRepairs(const JsonPathNode* parent, JsonReadRepairs* repairs) {
    JsonPathNode node;
    node.m_parent = parent;
    node.m_repairs = repairs;
    node.m_collectsRepairs = true;
    return node;
  }

  JsonPath path() const;
  const JsonPathNode* parent() const { return m_parent; }
  // The list of repairs of the nearest step that collects them (the root's, if the decode was given one).
  JsonReadRepairs* readRepairs() const;
  // The date rule of the decoding this node belongs to; none for the project document's own form.
  const JsonDateRule* dateRule() const;

 private:
  const JsonDateRule* m_dateRule = nullptr;
  const JsonPathNode* m_parent = nullptr;
  JsonReadRepairs* m_repairs = nullptr;
  const char* m_literalKey = nullptr;
  QString m_key;
  const QString* m_keyOf = nullptr;
  qsizetype m_index = -1;
  bool m_collectsRepairs = false;
  bool isRoot() const {
    return m_parent == nullptr && m_literalKey == nullptr && m_keyOf == nullptr && m_key.isNull() && m_index < 0;
  }
};

// How an enumeration with stored texts is coded. Specialise with:
//   static constexpr const char* typeName = "ClipKind";
//   static std::optional<E> fromText(QStringView text);  // stored texts, plus legacy ones
//   static QString toText(E value);
template <typename E>
struct JsonEnumTraits;

template <typename E>
concept JsonStoredTextEnum = requires(E e, QStringView text) {
  { JsonEnumTraits<E>::fromText(text) } -> std::same_as<std::optional<E>>;
  { JsonEnumTraits<E>::toText(e) } -> std::convertible_to<QString>;
  JsonEnumTraits<E>::typeName;
};

// How JSON text is laid out: compact, or indented by two spaces per level and ending in a line break;
// whether "/" inside strings is written as "\/", as the project files have always been written (readers
// take either form); and whether the members of every object come in sorted order, so the same value
// always gives the same text.
struct JsonTextStyle {
  bool indented = true;
  bool escapesSlashes = false;
  bool sortsKeys = true;

  friend bool operator==(const JsonTextStyle&, const JsonTextStyle&) = default;
};

// Text kept packed (compressed) by a JsonRunTextMemo. A sink holds it as one piece as it is, and it is unpacked only
// where the text is finally read (by the thread writing the file, into a buffer it reuses), so a writing that takes
// most of its text from the memo neither makes nor holds that text unpacked.
class JsonPackedText {
 public:
  virtual ~JsonPackedText() = default;
  // The unpacked text's length.
  virtual std::size_t size() const = 0;
  // Writes the unpacked text, size() bytes, to `out`; throws std::runtime_error when it cannot be unpacked.
  virtual void unpackInto(char* out) const = 0;
};

// One piece of a sink's text: written out, or packed text a memo kept.
class JsonTextPiece {
 public:
  JsonTextPiece() = default;
  JsonTextPiece(std::string text) : m_text(std::move(text)) {}  // NOLINT: a written piece is its text
  explicit JsonTextPiece(std::shared_ptr<const JsonPackedText> packed) : m_packed(std::move(packed)) {}

  std::size_t size() const { return m_packed ? m_packed->size() : m_text.size(); }
  bool isPacked() const { return m_packed != nullptr; }
  // A written piece's text (empty for a packed one).
  const std::string& text() const { return m_text; }
  const std::shared_ptr<const JsonPackedText>& packed() const { return m_packed; }
  // The text: a written piece's own, a packed one's unpacked into `buffer`, which only grows, so that a buffer used
  // for piece after piece is neither allocated nor cleared again. Valid until `buffer` is used again.
  std::string_view read(std::string& buffer) const;
  void appendTo(std::string& out) const;

 private:
  std::string m_text;
  std::shared_ptr<const JsonPackedText> m_packed;
};

// The text of runs of long lists' elements, kept from one writing of a document to the next so that the next
// writing takes the text of every run whose elements did not change instead of writing it again: the text is what
// writing those elements at that level gives, so the document comes out byte for byte as a fresh writing makes it.
// Lists whose elements have a run key (a `jsonRunKey(element)` found by lookup, see Clip) and that are written side
// by side use it when the sink carries one of the same style. Its methods are called from every thread a writing
// runs on; what the last finished writing kept is only read while a writing goes on.
class JsonRunTextMemo {
 public:
  // One run of a list as it was written: the list (kept alive here, so a run still made of those very elements is
  // known without comparing them), where the run lies in it, the nesting level of the elements, and the text as
  // the memo keeps it.
  struct Run {
    std::shared_ptr<const void> list;
    const std::type_info* type = nullptr;
    qsizetype from = 0;
    qsizetype count = 0;
    int depth = 0;
    std::shared_ptr<const JsonPackedText> text;
  };
  virtual ~JsonRunTextMemo() = default;

  virtual const JsonTextStyle& style() const = 0;
  // The runs the last finished writing kept whose first element has `key`.
  virtual std::vector<const Run*> keptRuns(std::size_t key) const = 0;
  // Keeps a run of this writing with the text it was written as, or with the text of `same`, a kept run of equal
  // elements at the same level (whose packed text the writing takes as it is).
  virtual void keep(std::size_t key, Run run, std::string_view text) = 0;
  virtual void keepAgain(std::size_t key, Run run, const Run& same) = 0;
};

// Elements of lists whose runs a JsonRunTextMemo keeps: the key is the same for equal elements (an id).
template <typename T>
concept JsonRunKeyed = requires(const T& value) {
  { jsonRunKey(value) } -> std::convertible_to<std::size_t>;
};

// Where a value's JSON text is written straight from its fields, without a JSON tree in between: large
// documents written often (saves, undo steps) cost a fraction of the time and memory that way. Values are
// written in the order the record writers put them; with `sortsKeys` each object is put in key order when
// it closes.
class JsonTextSink {
 public:
  // `depth`: the nesting level of what is written (a part written on another thread for a list sits at
  // the list's elements' level).
  explicit JsonTextSink(const JsonTextStyle& style, int depth = 0);

  // Told of the text as it is finished, for a document written out while it is still being made. The pieces
  // come in order; a written piece's text stays where it is until the sink's pieces are taken or the sink is
  // destroyed, and a packed piece's text is shared.
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual void piece(const JsonTextPiece& piece) = 0;
    // The sink is about to change text it has given (it must reorder the members of an object that spans
    // pieces): what was given no longer stands, and nothing more is given. Returns once the pieces given are
    // no longer read.
    virtual void reordering() = 0;
  };
  // Every piece from now on is given to `stream` as well, the text written so far first.
  void setStream(Stream* stream);
  // The text kept from an earlier writing, for the lists written side by side (and the sinks of their runs).
  void setRunMemo(JsonRunTextMemo* memo) { m_runMemo = memo; }
  JsonRunTextMemo* runMemo() const { return m_runMemo; }

  const JsonTextStyle& style() const { return m_style; }
  int depth() const { return m_baseDepth + static_cast<int>(m_open); }

  void beginObject();
  void key(QLatin1StringView name);
  void key(const QString& name);
  void endObject();
  void beginArray();
  // Before each element of the open array.
  void element();
  void endArray();
  // Opens a list's elements without its brackets, for a run of them written apart.
  void beginElements();
  // The text of a sink, as the pieces it was written in (see takePieces).
  using Pieces = std::vector<JsonTextPiece>;
  // Runs of elements written apart (the pieces of sinks that began with beginElements), in list order.
  void appendElements(std::vector<Pieces> runs);
  // A member's value written apart, after its key: the pieces of a sink made at this one's depth.
  void appendValue(Pieces value);
  // Makes room for the rest of a run of `count` elements once its first `written` are, so a long run's
  // text is not copied over and over as it grows.
  void reserveForElements(qsizetype written, qsizetype count);

  void string(QStringView text);
  void uuid(const QUuid& id);
  void number(double value);
  void integer(qint64 value);
  void boolean(bool value);
  // Any value given as a JSON tree.
  void value(const QJsonValue& value);

  // The whole text; a document written indented ends in a line break.
  QByteArray takeDocument();
  // The text as written so far, in order: the runs appended from other sinks are kept as they came
  // rather than copied in, so a large document's text is copied once, into the document.
  Pieces takePieces();

 private:
  // Positions count from the start of the whole text, the pieces before m_out included.
  struct Member {
    std::size_t start = 0;
    std::size_t keyEnd = 0;
    std::size_t end = 0;
  };
  struct Frame {
    bool isObject = false;
    bool empty = true;
    // Every member so far came in key order: the object needs no reordering when it closes.
    bool sorted = true;
    std::size_t contentStart = 0;
    std::vector<Member> members;
  };
  std::size_t position() const { return m_piecesSize + m_out.size(); }
  // Opens a frame; closed frames stay in m_frames with their member lists' room, so that the next objects at that
  // level take it instead of allocating their own.
  void openFrame(bool isObject);
  Frame& top() { return m_frames[m_open - 1]; }
  // The separator before a member or an element and its new line, in one append.
  void separateAndIndent(bool separate);
  // The written text at `start`, which lies within one piece (names never span pieces).
  std::string_view textAt(std::size_t start, std::size_t length) const;
  void pushPiece(JsonTextPiece piece);
  // Joins the pieces into m_out, for the rare object that must be reordered across them.
  void joinPieces();
  void newLine(int level);
  // The separator and line of a new member; gives where its name starts.
  std::size_t startMember();
  void finishKey(std::size_t start);
  // Keeps where a member's quoted name lies, for the reordering, and whether it still comes in key order.
  void noteKey(std::size_t start, std::size_t keyEnd);
  void sortMembers(Frame& frame);

  JsonTextStyle m_style;
  int m_baseDepth = 0;
  Stream* m_stream = nullptr;
  JsonRunTextMemo* m_runMemo = nullptr;
  // The finished pieces before m_out, with where each starts, and their length.
  Pieces m_pieces;
  std::vector<std::size_t> m_pieceStarts;
  std::size_t m_piecesSize = 0;
  std::string m_out;
  std::vector<Frame> m_frames;
  std::size_t m_open = 0;
  std::string m_scratch;
  std::vector<Member> m_order;
};

class JsonObjectReader;
class JsonObjectWriter;

template <typename T>
concept JsonObjectRecord = requires(const JsonObjectReader& reader, JsonObjectWriter& writer, const T& value) {
  { T::fromJson(reader) } -> std::same_as<T>;
  value.toJson(writer);
};

// Records that travel one way only: an answer of the back end is only read, a request body only written.
template <typename T>
concept JsonDecodeOnlyRecord = !JsonObjectRecord<T> && requires(const JsonObjectReader& reader) {
  { T::fromJson(reader) } -> std::same_as<T>;
};
template <typename T>
concept JsonEncodeOnlyRecord = !JsonObjectRecord<T> && requires(JsonObjectWriter & writer, const T& value) {
  value.toJson(writer);
};

// Reading and writing of one type; specialised below for the primitive types, lists, maps,
// enumerations and records.
template <typename T>
struct JsonCoding;

namespace json_detail {
// Calls readPart over contiguous parts that together cover [0, count), on several threads when count allows at
// least minimumPerThread a thread and threads are free (side-by-side reads share a few helper threads, however they
// nest); the threads take a few parts each, one after another as they come free. Rethrows the failure of the
// earliest part that failed. Each part is read below its own step of `node`,
// which collects its repairs; they are added to node's list in the order of the parts, so a document's repairs come
// in the order reading it on one thread gives.
void readPartsSideBySide(const JsonPathNode& node, qsizetype count, qsizetype minimumPerThread,
                         const std::function<void(const JsonPathNode& part, qsizetype from, qsizetype to)>& readPart);
// While it lives, side-by-side reads start at most `helpers` threads between them besides the threads reading
// (0: everything is read on the thread that reads); the limit before it is restored when it ends.
class ReadingHelperLimit {
 public:
  explicit ReadingHelperLimit(qsizetype helpers);
  ~ReadingHelperLimit();
  ReadingHelperLimit(const ReadingHelperLimit&) = delete;
  ReadingHelperLimit& operator=(const ReadingHelperLimit&) = delete;

 private:
  qsizetype m_previous;
};
// While it lives, side-by-side reads started on this thread take no helpers: what they read is read here. A part
// read beside a much larger one leaves the helpers to the larger part.
class ReadingAlone {
 public:
  ReadingAlone();
  ~ReadingAlone();
  ReadingAlone(const ReadingAlone&) = delete;
  ReadingAlone& operator=(const ReadingAlone&) = delete;

 private:
  bool m_previous;
};
// While it lives, the member names read as map keys on this thread share one text per name (a document names the
// same parameters in every modifier of every clip), for at most kMaximumKeys names.
class JsonKeyTable {
 public:
  static constexpr qsizetype kMaximumKeys = 256;
  JsonKeyTable();
  ~JsonKeyTable();
  JsonKeyTable(const JsonKeyTable&) = delete;
  JsonKeyTable& operator=(const JsonKeyTable&) = delete;

 private:
  friend QString sharedKey(QString key);
  JsonKeyTable* m_outer;
  QSet<QString> m_keys;
};
// `key`, or the equal text the thread's key table holds.
QString sharedKey(QString key);
// Calls readRange over contiguous runs that together cover [0, count), on several threads when count
// allows runs of at least minimumPerThread; rethrows the failure of the earliest run that failed.
void readRangesSideBySide(qsizetype count, qsizetype minimumPerThread,
                          const std::function<void(qsizetype from, qsizetype to)>& readRange);
// The same for writing, in runs of at least minimumPerRun taken in list order by several threads: `take` is called
// on the calling thread with each run's number (0, 1, ...) once it and every run before it are made, so that a
// run can be passed on while later ones are still being made. Taking stops at the first run that failed; its
// failure, the earliest, is rethrown once every thread is done.
void writeRunsInOrder(qsizetype count, qsizetype minimumPerRun,
                      const std::function<void(qsizetype run, qsizetype from, qsizetype to)>& makeRun,
                      const std::function<void(qsizetype run)>& take);
// The same for `runs` runs laid out by the caller, made on at most `threads` threads.
void makeRunsInOrder(qsizetype runs, qsizetype threads, const std::function<void(qsizetype run)>& makeRun,
                     const std::function<void(qsizetype run)>& take);
// Where the runs of a list kept by a JsonRunTextMemo end: after an element whose key is a multiple of 128, so an
// edit, an insertion or a removal changes only the run around it, and at most kMaximumMemoRun elements long.
inline constexpr qsizetype kMaximumMemoRun = 512;
inline bool endsMemoRun(std::size_t key) { return (key & 0x7F) == 0; }
// How many threads make the runs of `elements` elements with at least `minimumPerThread` a thread.
qsizetype threadsFor(qsizetype elements, qsizetype minimumPerThread);
}  // namespace json_detail

// Writes the value's JSON text into the sink: straight from its fields where its coding can, through a
// JSON tree where it cannot.
template <typename T>
void writeJsonTextOf(const T& value, JsonTextSink& sink, const JsonPathNode& node);

// One JSON value at a known path.
class JsonReader {
 public:
  explicit JsonReader(const QJsonValue& value) : m_value(value) {}
  JsonReader(const QJsonValue& value, const JsonPathNode& node) : m_value(value), m_node(node) {}

  const QJsonValue& value() const { return m_value; }
  const JsonPathNode& node() const { return m_node; }
  JsonPath path() const { return m_node.path(); }
  bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }

  [[noreturn]] void fail(JsonCodingError::Kind kind, const QString& description) const;
  [[noreturn]] void failTypeMismatch(const char* expected) const;

  // The longest text a stored record may hold, in UTF-16 code units: far more than any name, script or caption
  // a person writes, far less than what holds the application up when it is measured and drawn.
  static constexpr qsizetype kMaximumStringLength = qsizetype(16) << 20;

  // Fails with dataCorrupted past kMaximumStringLength.
  QString readString() const;
  double readDouble() const;  // any finite JSON number
  qint64 readInt64() const;   // a whole JSON number within signed 64 bits
  bool readBool() const;
  QUuid readUuid() const;
  QDateTime readDate() const;
  JsonObjectReader readObject() const;
  QJsonArray readArray() const;

  template <typename T>
  T read() const {
    return JsonCoding<T>::read(*this);
  }

  template <typename T>
  QList<T> readList() const {
    const QJsonArray array = readArray();
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
      result.append(JsonReader(array.at(i), JsonPathNode(&m_node, i)).read<T>());
    }
    return result;
  }

  // The same list, its elements read on several threads in runs of at least minimumPerThread; the
  // failure reported is the one of the lowest index, as when they are read in order.
  template <typename T>
  QList<T> readListSideBySide(qsizetype minimumPerThread) const {
    const QJsonArray array = readArray();
    QList<T> result(array.size());
    T* elements = result.data();
    json_detail::readPartsSideBySide(
        m_node, array.size(), minimumPerThread, [&](const JsonPathNode& part, qsizetype from, qsizetype to) {
          for (qsizetype i = from; i < to; ++i) {
            elements[i] = JsonReader(array.at(i), JsonPathNode(&part, i)).read<T>();
          }
        });
    return result;
  }

 private:
  QJsonValue m_value;
  JsonPathNode m_node;
};

// A JSON object at a known path, with typed getters for its members.
class JsonObjectReader {
 public:
  JsonObjectReader(QJsonObject object, const JsonPathNode& node) : m_object(std::move(object)), m_node(node) {}

  const QJsonObject& object() const { return m_object; }
  const JsonPathNode& node() const { return m_node; }
  JsonPath path() const { return m_node.path(); }

  // Present and not null.
  bool has(const char* key) const;
  bool has(const QString& key) const;

  // A required member: absent fails with keyNotFound, null with valueNotFound.
  JsonReader at(const char* key) const;
  JsonReader at(const QString& key) const;
  // An optional member: absent and null both give nothing.
  std::optional<JsonReader> optional(const char* key) const;

  template <typename T>
  T get(const char* key) const {
    return at(key).read<T>();
  }
  template <typename T>
  std::optional<T> getOptional(const char* key) const {
    const std::optional<JsonReader> member = optional(key);
    if (!member) return std::nullopt;
    return member->read<T>();
  }
  template <typename T>
  T getOr(const char* key, T defaultValue) const {
    const std::optional<JsonReader> member = optional(key);
    if (!member) return defaultValue;
    return member->read<T>();
  }
  template <typename T>
  QList<T> getList(const char* key) const {
    return at(key).readList<T>();
  }

  // For enumerations whose cases carry values: the one member of the object whose name is one of
  // caseNames (other members are ignored). None or several fail with a typeMismatch described as
  // "Invalid number of keys found, expected one.".
  QString singleCase(std::initializer_list<const char*> caseNames) const;
  // The same, as the one of caseNames it is (no text is made).
  const char* singleCaseName(std::initializer_list<const char*> caseNames) const;
  // The "_0" payload of a case member, {caseName: {"_0": payload}}.
  template <typename T>
  T casePayload(const QString& caseName) const {
    return at(caseName).readObject().get<T>("_0");
  }

  [[noreturn]] void fail(JsonCodingError::Kind kind, const QString& description) const;
  // Tells the person who opens the document what the reader changed in it, when the decode collects that.
  void noteRepair(const QString& sentence) const;
  // A failure at a member of this object.
  [[noreturn]] void failAt(const char* key, JsonCodingError::Kind kind, const QString& description) const;

 private:
  QJsonObject m_object;
  JsonPathNode m_node;
};

// Writes one JSON object, as a JSON tree or, given a text sink, straight into text; the path is kept for the
// errors of values that have no JSON form.
class JsonObjectWriter {
 public:
  JsonObjectWriter() = default;
  explicit JsonObjectWriter(const JsonPathNode& node) : m_node(node) {}
  // Writes the members of an object the sink has opened.
  JsonObjectWriter(const JsonPathNode& node, JsonTextSink* text) : m_node(node), m_text(text) {}

  const JsonPathNode& node() const { return m_node; }
  bool writesText() const { return m_text != nullptr; }
  // Whether the members written end up in key order (a tree's always do; text's when its style sorts them).
  bool putsMembersInKeyOrder() const { return !m_text || m_text->style().sortsKeys; }

  template <typename T>
  void put(const char* key, const T& value) {
    if (m_text) {
      m_text->key(QLatin1StringView(key));
      writeJsonTextOf(value, *m_text, JsonPathNode(&m_node, key));
      return;
    }
    m_object.insert(QLatin1StringView(key), JsonCoding<T>::write(value, JsonPathNode(&m_node, key)));
  }
  template <typename T>
  void put(const QString& key, const T& value) {
    if (m_text) {
      m_text->key(key);
      writeJsonTextOf(value, *m_text, JsonPathNode(&m_node, key));
      return;
    }
    m_object.insert(key, JsonCoding<T>::write(value, JsonPathNode(&m_node, key)));
  }
  // Absent optionals are left out, never written as null.
  template <typename T>
  void putIfPresent(const char* key, const std::optional<T>& value) {
    if (value) put(key, *value);
  }
  // A long list whose elements are written on several threads in runs of at least minimumPerThread; the
  // same array as put(), and the failure reported is the one of the lowest index.
  template <typename T>
  void putListSideBySide(const char* key, const QList<T>& list, qsizetype minimumPerThread) {
    const JsonPathNode node(&m_node, key);
    if (m_text) {
      m_text->key(QLatin1StringView(key));
      m_text->beginArray();
      if constexpr (JsonRunKeyed<T>) {
        JsonRunTextMemo* memo = m_text->runMemo();
        if (memo && memo->style() == m_text->style()) {
          putRemembered(list, node, minimumPerThread, *memo);
          m_text->endArray();
          return;
        }
      }
      // Each run's text, appended in list order as soon as it and those before it are made, so that a sink
      // streaming its text passes the early runs on while the later ones are made.
      std::vector<JsonTextSink::Pieces> runs;
      std::mutex runsMutex;
      json_detail::writeRunsInOrder(
          list.size(), minimumPerThread,
          [&](qsizetype index, qsizetype from, qsizetype to) {
            JsonTextSink run(m_text->style(), m_text->depth() - 1);
            run.setRunMemo(m_text->runMemo());
            run.beginElements();
            for (qsizetype i = from; i < to; ++i) {
              run.element();
              writeJsonTextOf(list.at(i), run, JsonPathNode(&node, i));
              if (i == from) run.reserveForElements(1, to - from);
            }
            JsonTextSink::Pieces text = run.takePieces();
            std::lock_guard guard(runsMutex);
            if (runs.size() <= static_cast<std::size_t>(index)) runs.resize(static_cast<std::size_t>(index) + 1);
            runs[static_cast<std::size_t>(index)] = std::move(text);
          },
          [&](qsizetype index) {
            std::vector<JsonTextSink::Pieces> taken(1);
            {
              std::lock_guard guard(runsMutex);
              taken[0] = std::move(runs[static_cast<std::size_t>(index)]);
            }
            m_text->appendElements(std::move(taken));
          });
      m_text->endArray();
      return;
    }
    std::vector<QJsonValue> built(static_cast<std::size_t>(list.size()));
    json_detail::readRangesSideBySide(list.size(), minimumPerThread, [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        built[static_cast<std::size_t>(i)] = JsonCoding<T>::write(list.at(i), JsonPathNode(&node, i));
      }
    });
    QJsonArray array;
    for (QJsonValue& value : built) array.append(std::move(value));
    m_object.insert(QLatin1StringView(key), array);
  }
  // For a text writer: the text of `value` as the member `key` of this object, made on a thread of its own from now
  // on, while the members before it are written; putMade puts it in its place. The writer and `value` outlive it.
  template <typename T>
  std::future<JsonTextSink::Pieces> makeAhead(const char* key, const T& value) {
    return std::async(std::launch::async, [style = m_text->style(), depth = m_text->depth(), memo = m_text->runMemo(),
                                           node = &m_node, key, &value] {
      JsonTextSink sink(style, depth);
      sink.setRunMemo(memo);
      writeJsonTextOf(value, sink, JsonPathNode(node, key));
      return sink.takePieces();
    });
  }
  // The member made by makeAhead; its failure is thrown here, after those of the members before it.
  void putMade(const char* key, std::future<JsonTextSink::Pieces> made) {
    JsonTextSink::Pieces text = made.get();
    m_text->key(QLatin1StringView(key));
    m_text->appendValue(std::move(text));
  }
  // {caseName: {"_0": payload}}
  template <typename T>
  void putCase(const char* caseName, const T& payload) {
    putObject(caseName, [&payload](JsonObjectWriter& inner) { inner.put("_0", payload); });
  }
  // {caseName: {}}
  void putEmptyCase(const char* caseName) {
    putObject(caseName, [](JsonObjectWriter&) {});
  }
  // A member whose object the callback fills.
  template <typename F>
  void putObject(const char* key, F&& fill) {
    if (m_text) {
      m_text->key(QLatin1StringView(key));
      m_text->beginObject();
      JsonObjectWriter inner{JsonPathNode(&m_node, key), m_text};
      fill(inner);
      m_text->endObject();
      return;
    }
    JsonObjectWriter inner{JsonPathNode(&m_node, key)};
    fill(inner);
    m_object.insert(QLatin1StringView(key), inner.take());
  }

  QJsonObject take() { return std::move(m_object); }

 private:
  // The elements of a list in the array the sink has opened, in runs cut by their keys: a run the memo kept from
  // the last writing, of elements equal to these at the same level, is taken from it; the others are written, side
  // by side, and the memo keeps every run for the next writing.
  template <typename T>
  void putRemembered(const QList<T>& list, const JsonPathNode& node, qsizetype minimumPerThread,
                     JsonRunTextMemo& memo) {
    struct Cut {
      qsizetype from = 0;
      qsizetype count = 0;
      std::size_t key = 0;
      const JsonRunTextMemo::Run* same = nullptr;
    };
    const int depth = m_text->depth();
    std::vector<Cut> cuts;
    qsizetype fresh = 0;
    for (qsizetype from = 0; from < list.size();) {
      Cut cut{from, 0, static_cast<std::size_t>(jsonRunKey(list.at(from))), nullptr};
      while (from + cut.count < list.size()) {
        ++cut.count;
        if (cut.count == json_detail::kMaximumMemoRun ||
            json_detail::endsMemoRun(static_cast<std::size_t>(jsonRunKey(list.at(from + cut.count - 1))))) {
          break;
        }
      }
      for (const JsonRunTextMemo::Run* kept : memo.keptRuns(cut.key)) {
        if (!kept->text || *kept->type != typeid(T) || kept->depth != depth || kept->count != cut.count) continue;
        const QList<T>& earlier = *static_cast<const QList<T>*>(kept->list.get());
        if (kept->from + kept->count > earlier.size()) continue;
        const T* was = earlier.constData() + kept->from;
        const T* is = list.constData() + from;
        // The memo holds the earlier list, so elements at the same place are those very elements, unchanged.
        if (was == is || std::equal(is, is + cut.count, was)) {
          cut.same = kept;
          break;
        }
      }
      if (!cut.same) fresh += cut.count;
      cuts.push_back(cut);
      from += cut.count;
    }
    const auto held = std::make_shared<const QList<T>>(list);
    std::vector<JsonTextSink::Pieces> texts(cuts.size());
    json_detail::makeRunsInOrder(
        static_cast<qsizetype>(cuts.size()), json_detail::threadsFor(fresh, minimumPerThread),
        [&](qsizetype index) {
          const Cut& cut = cuts[static_cast<std::size_t>(index)];
          JsonRunTextMemo::Run run{held, &typeid(T), cut.from, cut.count, depth, nullptr};
          JsonTextSink::Pieces& text = texts[static_cast<std::size_t>(index)];
          if (cut.same) {
            // Taken packed: it is unpacked only where the document is finally read.
            text.emplace_back(cut.same->text);
            memo.keepAgain(cut.key, std::move(run), *cut.same);
            return;
          }
          JsonTextSink sink(m_text->style(), depth - 1);
          sink.setRunMemo(&memo);
          sink.beginElements();
          for (qsizetype i = cut.from; i < cut.from + cut.count; ++i) {
            sink.element();
            writeJsonTextOf(list.at(i), sink, JsonPathNode(&node, i));
            if (i == cut.from) sink.reserveForElements(1, cut.count);
          }
          text = sink.takePieces();
          if (text.size() == 1 && !text.front().isPacked()) {
            memo.keep(cut.key, std::move(run), text.front().text());
          } else {
            std::string joined;
            for (const JsonTextPiece& piece : text) piece.appendTo(joined);
            memo.keep(cut.key, std::move(run), joined);
          }
        },
        [&](qsizetype index) {
          std::vector<JsonTextSink::Pieces> taken(1);
          taken[0] = std::move(texts[static_cast<std::size_t>(index)]);
          m_text->appendElements(std::move(taken));
        });
  }

  QJsonObject m_object;
  JsonPathNode m_node;
  JsonTextSink* m_text = nullptr;
};

namespace json_detail {
[[noreturn]] void throwEncoding(const JsonPathNode& node, const QString& description);
QJsonValue writeDouble(double value, const JsonPathNode& node);
// Throws the encoding error of a number that has no JSON form.
void requireFinite(double value, const JsonPathNode& node);
QString uuidText(const QUuid& uuid);
QString dateText(const QDateTime& date, const JsonPathNode& node);
std::optional<QUuid> parseUuid(QStringView text);
// `count` decimal digits at `pos`; -1 when the text ends first or one is not a digit.
int decimalDigits(QStringView text, qsizetype pos, int count);
std::optional<QDateTime> parseDate(QStringView text);
}  // namespace json_detail

// Canonical UUID text: 36 upper-case characters without braces.
inline QString uuidText(const QUuid& uuid) { return json_detail::uuidText(uuid); }
// Strict 8-4-4-4-12 hexadecimal text, either letter case, no braces.
inline std::optional<QUuid> uuidFromText(QStringView text) { return json_detail::parseUuid(text); }
// yyyy-MM-ddTHH:mm:ssZ in UTC, whole seconds.
std::optional<QDateTime> dateFromIsoText(QStringView text);
QString isoTextFromDate(const QDateTime& date);

template <>
struct JsonCoding<QString> {
  static QString read(const JsonReader& r) { return r.readString(); }
  static QJsonValue write(const QString& v, const JsonPathNode&) { return QJsonValue(v); }
  static void writeText(const QString& v, JsonTextSink& sink, const JsonPathNode&) { sink.string(v); }
};
template <>
struct JsonCoding<double> {
  static double read(const JsonReader& r) { return r.readDouble(); }
  static QJsonValue write(double v, const JsonPathNode& node) { return json_detail::writeDouble(v, node); }
  static void writeText(double v, JsonTextSink& sink, const JsonPathNode& node) {
    json_detail::requireFinite(v, node);
    sink.number(v);
  }
};
template <>
struct JsonCoding<qint64> {
  static qint64 read(const JsonReader& r) { return r.readInt64(); }
  static QJsonValue write(qint64 v, const JsonPathNode&) { return QJsonValue(v); }
  static void writeText(qint64 v, JsonTextSink& sink, const JsonPathNode&) { sink.integer(v); }
};
template <>
struct JsonCoding<bool> {
  static bool read(const JsonReader& r) { return r.readBool(); }
  static QJsonValue write(bool v, const JsonPathNode&) { return QJsonValue(v); }
  static void writeText(bool v, JsonTextSink& sink, const JsonPathNode&) { sink.boolean(v); }
};
template <>
struct JsonCoding<QUuid> {
  static QUuid read(const JsonReader& r) { return r.readUuid(); }
  static QJsonValue write(const QUuid& v, const JsonPathNode&) { return QJsonValue(json_detail::uuidText(v)); }
  static void writeText(const QUuid& v, JsonTextSink& sink, const JsonPathNode&) { sink.uuid(v); }
};
template <>
struct JsonCoding<QDateTime> {
  static QDateTime read(const JsonReader& r) { return r.readDate(); }
  static QJsonValue write(const QDateTime& v, const JsonPathNode& node) {
    return QJsonValue(json_detail::dateText(v, node));
  }
  static void writeText(const QDateTime& v, JsonTextSink& sink, const JsonPathNode& node) {
    sink.string(json_detail::dateText(v, node));
  }
};
template <typename T>
struct JsonCoding<QList<T>> {
  static QList<T> read(const JsonReader& r) { return r.readList<T>(); }
  static QJsonValue write(const QList<T>& list, const JsonPathNode& node) {
    QJsonArray array;
    for (qsizetype i = 0; i < list.size(); ++i) {
      array.append(JsonCoding<T>::write(list.at(i), JsonPathNode(&node, i)));
    }
    return array;
  }
  static void writeText(const QList<T>& list, JsonTextSink& sink, const JsonPathNode& node) {
    sink.beginArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
      sink.element();
      writeJsonTextOf(list.at(i), sink, JsonPathNode(&node, i));
    }
    sink.endArray();
  }
};
// An object used as a map from member name to value.
template <typename T>
struct JsonCoding<QMap<QString, T>> {
  static QMap<QString, T> read(const JsonReader& r) {
    const JsonObjectReader object = r.readObject();
    QMap<QString, T> result;
    for (auto it = object.object().begin(); it != object.object().end(); ++it) {
      const QString key = json_detail::sharedKey(it.key());
      // Members come in order of their names, so each goes in at the end.
      result.insert(result.cend(), key, JsonReader(it.value(), JsonPathNode(&object.node(), key)).read<T>());
    }
    return result;
  }
  static QJsonValue write(const QMap<QString, T>& map, const JsonPathNode& node) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
      object.insert(it.key(), JsonCoding<T>::write(it.value(), JsonPathNode(&node, it.key())));
    }
    return object;
  }
  static void writeText(const QMap<QString, T>& map, JsonTextSink& sink, const JsonPathNode& node) {
    sink.beginObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
      sink.key(it.key());
      writeJsonTextOf(it.value(), sink, JsonPathNode(&node, &it.key()));
    }
    sink.endObject();
  }
};
template <JsonStoredTextEnum E>
struct JsonCoding<E> {
  static E read(const JsonReader& r) {
    const QString text = r.readString();
    if (const std::optional<E> value = JsonEnumTraits<E>::fromText(text)) return *value;
    r.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                                     .arg(QLatin1StringView(JsonEnumTraits<E>::typeName), text));
  }
  static QJsonValue write(E value, const JsonPathNode&) { return QJsonValue(JsonEnumTraits<E>::toText(value)); }
  static void writeText(E value, JsonTextSink& sink, const JsonPathNode&) {
    sink.string(JsonEnumTraits<E>::toText(value));
  }
};
template <JsonObjectRecord T>
struct JsonCoding<T> {
  static T read(const JsonReader& r) { return T::fromJson(r.readObject()); }
  static QJsonValue write(const T& value, const JsonPathNode& node) {
    JsonObjectWriter writer(node);
    value.toJson(writer);
    return writer.take();
  }
  static void writeText(const T& value, JsonTextSink& sink, const JsonPathNode& node) {
    sink.beginObject();
    JsonObjectWriter writer(node, &sink);
    value.toJson(writer);
    sink.endObject();
  }
};

template <JsonDecodeOnlyRecord T>
struct JsonCoding<T> {
  static T read(const JsonReader& r) { return T::fromJson(r.readObject()); }
};
template <JsonEncodeOnlyRecord T>
struct JsonCoding<T> {
  static QJsonValue write(const T& value, const JsonPathNode& node) {
    JsonObjectWriter writer(node);
    value.toJson(writer);
    return writer.take();
  }
};

template <typename T>
void writeJsonTextOf(const T& value, JsonTextSink& sink, const JsonPathNode& node) {
  if constexpr (requires { JsonCoding<T>::writeText(value, sink, node); }) {
    JsonCoding<T>::writeText(value, sink, node);
  } else {
    sink.value(JsonCoding<T>::write(value, node));
  }
}

// Reads a whole value from JSON; throws JsonDecodingError. The repairs its readers made are added to
// `repairs` when given.
template <typename T>
T decodeJson(const QJsonValue& value, JsonReadRepairs* repairs = nullptr) {
  const json_detail::JsonKeyTable keys;
  return JsonReader(value, JsonPathNode(repairs)).read<T>();
}
// The same with the dates under it read by `dateRule`.
template <typename T>
T decodeJson(const QJsonValue& value, const JsonDateRule& dateRule) {
  return JsonReader(value, JsonPathNode(&dateRule)).read<T>();
}

// Writes a whole value as JSON; throws JsonEncodingError.
template <typename T>
QJsonValue encodeJson(const T& value) {
  return JsonCoding<T>::write(value, JsonPathNode());
}

// Parses JSON text; text that is not JSON fails with dataCorrupted at the empty path.
QJsonValue parseJsonText(const QByteArray& text);
// The same for a document whose top-level value may be of any kind (a string, a number, true, false or null as
// well as an object or an array), as JSON allows.
QJsonValue parseJsonValueText(const QByteArray& text);
// Text with the members of every object in sorted order, indented by default.
QByteArray jsonText(const QJsonValue& value, bool indented = true);

template <typename T>
T decodeJsonText(const QByteArray& text, JsonReadRepairs* repairs = nullptr) {
  return decodeJson<T>(parseJsonText(text), repairs);
}

// Writes a whole value as JSON text straight from its fields; throws JsonEncodingError.
template <typename T>
QByteArray encodeJsonText(const T& value, const JsonTextStyle& style) {
  JsonTextSink sink(style);
  writeJsonTextOf(value, sink, JsonPathNode());
  return sink.takeDocument();
}

template <typename T>
QByteArray encodeJsonText(const T& value, bool indented = true) {
  return encodeJsonText(value, JsonTextStyle{indented, /*escapesSlashes=*/false, /*sortsKeys=*/true});
}

}  // namespace vorn
