/*
 * Reads and writes JSON values with checks, and reports failures with the path to the value
 * concerned. Readers carry a path node linked to its parent, and the chain is turned into a path
 * only when an error needs it; the root also supplies the date rule, and the nearest list on the
 * way up collects repairs. Large arrays are read in parts or written in runs on several threads,
 * with failures, repairs and output brought back into element order. State kept per thread decides
 * whether helpers may be used and which key table shares strings.
 */
#include "model/JsonCoding.h"

#include "model/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorn {

// A dot goes before a key unless it comes first, and never before an index: key "clips", index 2,
// key "id" gives "clips[2].id".
QString jsonPathText(const JsonPath& path) {
  QString text;
  for (const JsonPathElement& element : path) {
    if (element.index >= 0) {
      text += QLatin1Char('[') + QString::number(element.index) + QLatin1Char(']');
    } else {
      if (!text.isEmpty()) text += QLatin1Char('.');
      text += element.key;
    }
  }
  return text;
}

JsonCodingError::JsonCodingError(Kind kind, JsonPath path, QString description)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)) {
  // Has to run after the initialisers, because message() reads the members they set.
  m_what = message().toUtf8();
}

QString JsonCodingError::message() const {
  const QString where = pathText();
  if (where.isEmpty()) return m_description;
  return QStringLiteral("%1: %2").arg(where, m_description);
}

JsonPath JsonPathNode::path() const {
  JsonPath reversed;
  for (const JsonPathNode* node = this; node != nullptr; node = node->m_parent) {
    // Neither kind of node names a place in the document: the root has no key, and a
    // repair-collecting node is only put in between for a part read side by side.
    if (node->isRoot() || node->m_collectsRepairs) continue;
    if (node->m_index >= 0) {
      reversed.append(JsonPathElement{QString(), node->m_index});
    } else if (node->m_literalKey != nullptr) {
      reversed.append(JsonPathElement{QString::fromLatin1(node->m_literalKey), -1});
    } else if (node->m_keyOf != nullptr) {
      reversed.append(JsonPathElement{*node->m_keyOf, -1});
    } else {
      reversed.append(JsonPathElement{node->m_key, -1});
    }
  }
  // The walk went from the value up to the root, so the elements are turned round to read from the
  // root down.
  return JsonPath(reversed.rbegin(), reversed.rend());
}

void JsonReadRepairs::add(const QString& sentence) {
  std::lock_guard guard(m_mutex);
  m_sentences.append(sentence);
}

QStringList JsonReadRepairs::sentences() const {
  std::lock_guard guard(m_mutex);
  return m_sentences;
}

JsonReadRepairs* JsonPathNode::readRepairs() const {
  // The nearest list: a part read on another thread collects its own, the root's is the decode's.
  const JsonPathNode* node = this;
  while (node->m_repairs == nullptr && node->m_parent != nullptr) node = node->m_parent;
  return node->m_repairs;
}

// Only the root's rule counts, so one rule holds for the whole document.
const JsonDateRule* JsonPathNode::dateRule() const {
  const JsonPathNode* node = this;
  while (node->m_parent != nullptr) node = node->m_parent;
  return node->m_dateRule;
}

namespace {

const char* typeName(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      return "null";
    case QJsonValue::Bool:
      return "a boolean";
    case QJsonValue::Double:
      return "a number";
    case QJsonValue::String:
      return "a string";
    case QJsonValue::Array:
      return "an array";
    case QJsonValue::Object:
      return "an object";
  }
  return "a value";
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

namespace json_detail {

int decimalDigits(QStringView text, qsizetype pos, int count) {
  // Returns -1 for a range outside the text as well as for a non-digit; a real result is never
  // negative, so callers need only test for below zero.
  if (pos < 0 || pos + count > text.size()) return -1;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t u = text[pos + i].unicode();
    if (u < u'0' || u > u'9') return -1;
    value = value * 10 + (u - u'0');
  }
  return value;
}

void throwEncoding(const JsonPathNode& node, const QString& description) {
  throw JsonEncodingError(JsonCodingError::Kind::invalidValue, node.path(), description);
}

// JSON has no notation for NaN or the infinities, so they are refused here with the path of the
// value.
void requireFinite(double value, const JsonPathNode& node) {
  if (std::isfinite(value)) return;
  throwEncoding(node, QStringLiteral("Unable to encode %1 directly in JSON.")
                          .arg(std::isnan(value) ? QStringLiteral("Double.nan")
                               : value > 0       ? QStringLiteral("Double.infinity")
                                                 : QStringLiteral("-Double.infinity")));
}

QJsonValue writeDouble(double value, const JsonPathNode& node) {
  requireFinite(value, node);
  return QJsonValue(value);
}

// readRange is called at the same time from several threads on ranges that do not overlap, and
// must cope with that. The call returns only when all ranges have ended.
void readRangesSideBySide(qsizetype count, qsizetype minimumPerThread,
                          const std::function<void(qsizetype from, qsizetype to)>& readRange) {
  // One thread for each full minimumPerThread elements, up to the number of cores: 1000 elements
  // at 300 apiece allow 3. hardware_concurrency may return 0, which the lower bound turns into 1.
  const qsizetype threads =
      std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1,
                            std::max<qsizetype>(count / std::max<qsizetype>(minimumPerThread, 1), 1));
  if (threads == 1) {
    readRange(0, count);
    return;
  }
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
  auto run = [&](qsizetype part) {
    try {
      // The end of one range is computed by the same formula as the start of the next, so nothing
      // is skipped or read twice: 10 elements on 3 threads give 0–3, 3–6 and 6–10.
      readRange(count * part / threads, count * (part + 1) / threads);
    } catch (...) {
      failures[static_cast<std::size_t>(part)] = std::current_exception();
    }
  };
  {
    // The futures come from std::async, so their destructors wait. Leaving this block therefore
    // joins the threads before the failures are looked at.
    std::vector<std::future<void>> others;
    for (qsizetype part = 1; part < threads; ++part) others.push_back(std::async(std::launch::async, run, part));
    run(0);
  }
  // Goes by range and not by time, so the failure reported is that of the earliest failing range,
  // whichever thread was first.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

namespace {

// Threads that side-by-side reads may run besides the threads that started them, in the whole process at once. The
// application's allocator keeps four arenas (configureAllocator): many more threads than that wait on each other to
// allocate what they read, and a large project is read sooner by a few.
constexpr qsizetype kReadingHelpers = 5;
std::atomic<qsizetype> readingHelperLimit{kReadingHelpers};
std::atomic<qsizetype> readingHelpersInUse{0};

// While this is true on a thread, ReadingHelpers takes nothing there, and readPartsSideBySide
// reads everything on the calling thread.
thread_local bool readingAlone = false;

// Up to `wanted` helpers taken from those free, handed back when it ends.
class ReadingHelpers {
 public:
  explicit ReadingHelpers(qsizetype wanted) {
    if (readingAlone) return;
    const qsizetype limit = readingHelperLimit.load();
    qsizetype inUse = readingHelpersInUse.load();
    while (m_count < wanted) {
      if (inUse >= limit) break;
      // A failed exchange loads the current number into inUse, so the limit is tested again with a
      // fresh value. With a limit of 5, 3 in use and 4 wanted, the loop ends with 2 taken.
      if (readingHelpersInUse.compare_exchange_weak(inUse, inUse + 1)) {
        ++m_count;
        ++inUse;
      }
    }
  }
  // Gives back exactly what was taken, which may be nothing.
  ~ReadingHelpers() { readingHelpersInUse -= m_count; }
  ReadingHelpers(const ReadingHelpers&) = delete;
  ReadingHelpers& operator=(const ReadingHelpers&) = delete;
  qsizetype count() const { return m_count; }

 private:
  qsizetype m_count = 0;
};

thread_local JsonKeyTable* currentKeyTable = nullptr;

}  // namespace

// Swaps in the new limit and keeps the old one for the destructor, so nested limits must end in
// the reverse of the order they began. Helpers already taken are not called back.
ReadingHelperLimit::ReadingHelperLimit(qsizetype helpers) : m_previous(readingHelperLimit.exchange(helpers)) {}

ReadingHelperLimit::~ReadingHelperLimit() { readingHelperLimit = m_previous; }

// The flag belongs to the thread, so the object must end on the thread that made it. Restoring the
// previous value, rather than false, lets these objects nest.
ReadingAlone::ReadingAlone() : m_previous(std::exchange(readingAlone, true)) {}

ReadingAlone::~ReadingAlone() { readingAlone = m_previous; }

// Like readRangesSideBySide, but limited by the process-wide number of helpers, and it gives
// readPart the node to read under. readPart must build its paths from that node, or its repairs
// would bypass the part's own list.
void readPartsSideBySide(const JsonPathNode& node, qsizetype count, qsizetype minimumPerThread,
                         const std::function<void(const JsonPathNode& part, qsizetype from, qsizetype to)>& readPart) {
  const qsizetype wanted =
      std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1,
                            std::max<qsizetype>(count / std::max<qsizetype>(minimumPerThread, 1), 1));
  // The calling thread reads too, so one fewer is asked for. The object lives until the function
  // returns, which keeps the helpers counted while their threads run.
  const ReadingHelpers helpers(wanted - 1);
  const qsizetype threads = 1 + helpers.count();
  if (threads == 1) {
    readPart(node, 0, count);
    return;
  }
  // A few parts a thread, each taken by the next thread free: a thread that starts late, or that waits on the
  // allocator for the others, reads fewer of them rather than holding up the end.
  constexpr qsizetype kPartsPerThread = 4;
  // Never more parts than elements, so no part is empty: 10 elements on 3 threads make 10 parts
  // and not 12.
  const qsizetype parts = std::min(count, threads * kPartsPerThread);
  // Each part notes its repairs apart; they are told in the order of the parts, as reading in order tells them.
  JsonReadRepairs* repairs = node.readRepairs();
  std::vector<std::unique_ptr<JsonReadRepairs>> partRepairs(static_cast<std::size_t>(parts));
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
  std::atomic<qsizetype> next{0};
  auto run = [&] {
    // The current table is kept per thread, so a helper would otherwise have none. On the calling
    // thread this one hides any outer table until run ends.
    const JsonKeyTable keys;
    // The atomic increment hands a part number to one thread only, so the slots for failures and
    // repairs at that index need no lock.
    for (qsizetype part = next++; part < parts; part = next++) {
      const auto index = static_cast<std::size_t>(part);
      try {
        if (repairs) partRepairs[index] = std::make_unique<JsonReadRepairs>();
        // Without a list to report to, the part reads under the original node and nothing is
        // collected.
        const JsonPathNode partNode = repairs ? JsonPathNode::collectingRepairs(&node, partRepairs[index].get()) : node;
        readPart(partNode, count * part / parts, count * (part + 1) / parts);
      } catch (...) {
        failures[index] = std::current_exception();
      }
    }
  };
  {
    // As the futures are destroyed at the end of this block, it waits for all helpers, which use
    // the locals above by reference.
    std::vector<std::future<void>> others;
    // Parts a helper that cannot be started would have read are read by the threads there are.
    for (qsizetype helper = 1; helper < threads; ++helper) {
      try {
        others.push_back(std::async(std::launch::async, run));
      } catch (...) {
        break;
      }
    }
    run();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  // Reached only when no part failed; after a failure the repairs collected by the parts are
  // dropped.
  if (!repairs) return;
  for (const std::unique_ptr<JsonReadRepairs>& part : partRepairs) {
    if (!part) continue;
    for (const QString& sentence : part->sentences()) repairs->add(sentence);
  }
}

// Tables form a stack on their thread: a new one becomes current and remembers the one before.
// They must therefore end in reverse order, on the thread that made them.
JsonKeyTable::JsonKeyTable() : m_outer(currentKeyTable) { currentKeyTable = this; }

JsonKeyTable::~JsonKeyTable() { currentKeyTable = m_outer; }

QString sharedKey(QString key) {
  JsonKeyTable* table = currentKeyTable;
  if (!table) return key;
  const auto found = table->m_keys.constFind(key);
  // Returns the stored string rather than the argument, so that equal keys share one buffer
  // through QString's implicit sharing.
  if (found != table->m_keys.constEnd()) return *found;
  // Once the table is full, new keys are handed back unshared; the text is right either way, and
  // only memory is at stake.
  if (table->m_keys.size() < JsonKeyTable::kMaximumKeys) table->m_keys.insert(key);
  return key;
}

void writeRunsInOrder(qsizetype count, qsizetype minimumPerRun,
                      const std::function<void(qsizetype run, qsizetype from, qsizetype to)>& makeRun,
                      const std::function<void(qsizetype run)>& take) {
  const qsizetype cores = std::max<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1);
  const qsizetype possible = std::max<qsizetype>(count / std::max<qsizetype>(minimumPerRun, 1), 1);
  // A few runs a thread, so that the first ones are done while the last are still to be made.
  constexpr qsizetype kRunsPerThread = 4;
  // With 100 elements, at least 10 a run and 2 cores, 10 runs are possible but 8 are made, the
  // first covering 0 to 12. A count of 0 still makes one run, over an empty range.
  const qsizetype runs = std::clamp<qsizetype>(possible, 1, cores * kRunsPerThread);
  const qsizetype threads = std::min(cores, runs);
  makeRunsInOrder(
      runs, threads, [&](qsizetype run) { makeRun(run, count * run / runs, count * (run + 1) / runs); }, take);
}

qsizetype threadsFor(qsizetype elements, qsizetype minimumPerThread) {
  const qsizetype cores = std::max<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1);
  // Never below 1, even for no elements, so callers can use the result as a thread count directly.
  return std::clamp<qsizetype>(elements / std::max<qsizetype>(minimumPerThread, 1), 1, cores);
}

// makeRun may be called from several threads at once, but take is called only on the calling
// thread, in ascending order of runs. Output can thus be passed on in order without a lock in
// take.
void makeRunsInOrder(qsizetype runs, qsizetype threads, const std::function<void(qsizetype run)>& makeRun,
                     const std::function<void(qsizetype run)>& take) {
  if (runs <= 0) return;
  threads = std::clamp<qsizetype>(threads, 1, runs);
  if (threads == 1) {
    // One thread: each run is passed on as soon as it is made, and a failure stops at once.
    for (qsizetype run = 0; run < runs; ++run) {
      makeRun(run);
      take(run);
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable made;
  std::vector<char> done(static_cast<std::size_t>(runs), 0);
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(runs));
  std::atomic<qsizetype> nextRun{0};
  const auto work = [&](bool oneRun) {
    for (qsizetype run = nextRun++; run < runs; run = nextRun++) {
      try {
        makeRun(run);
      } catch (...) {
        // Stored before the run is marked done under the mutex, so whoever sees the mark also sees
        // the failure.
        failures[static_cast<std::size_t>(run)] = std::current_exception();
      }
      {
        std::lock_guard guard(mutex);
        done[static_cast<std::size_t>(run)] = 1;
      }
      // Notified for failed runs too; otherwise the calling thread could wait forever for a run
      // that will not succeed.
      made.notify_all();
      if (oneRun) return;
    }
  };
  qsizetype taken = 0;
  bool failed = false;
  // Takes every run that is made and follows those taken; the failed one and all after it are not taken.
  const auto takeMade = [&](bool wait) {
    while (taken < runs && !failed) {
      {
        std::unique_lock lock(mutex);
        if (wait) made.wait(lock, [&] { return done[static_cast<std::size_t>(taken)] != 0; });
        // Without waiting, the first run not yet made ends the pass, even if later ones are ready,
        // because take must not skip ahead.
        if (!done[static_cast<std::size_t>(taken)]) return;
      }
      if (failures[static_cast<std::size_t>(taken)]) {
        failed = true;
        return;
      }
      // Called with the lock released, so a slow take does not hold up threads marking their runs
      // done.
      take(taken++);
    }
  };
  {
    std::vector<std::future<void>> others;
    for (qsizetype thread = 1; thread < threads; ++thread) {
      others.push_back(std::async(std::launch::async, work, false));
    }
    // The calling thread makes runs too, and passes on what is made between them.
    while (nextRun.load() < runs) {
      work(true);
      takeMade(false);
    }
    // All runs have been claimed by now, so waiting for the next one cannot hang. After a failure
    // this returns at once, and the end of the block still waits for the helpers.
    takeMade(true);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

QString uuidText(const QUuid& uuid) {
  // Written directly: this runs for every id of every record of a document.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  unsigned char bytes[16];
  // Takes the number apart from its highest byte down, whatever the machine's byte order:
  // 0x12345678 gives 12, 34, 56, 78.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(uuid.data1 >> (24 - 8 * i));
  bytes[4] = static_cast<unsigned char>(uuid.data2 >> 8);
  bytes[5] = static_cast<unsigned char>(uuid.data2);
  bytes[6] = static_cast<unsigned char>(uuid.data3 >> 8);
  bytes[7] = static_cast<unsigned char>(uuid.data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = uuid.data4[i];
  QString text(36, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all, which is what the uninitialised text has room for.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = u'-';
    *out++ = kHex[bytes[i] >> 4];
    *out++ = kHex[bytes[i] & 0xF];
  }
  return text;
}

std::optional<QUuid> parseUuid(QStringView text) {
  // Taken apart here rather than by QUuid::fromString: every record of a document holds ids.
  if (text.size() != 36) return std::nullopt;
  uchar bytes[16];
  int count = 0;
  for (qsizetype i = 0; i < 36; i += 2) {
    // Stepping over a dash moves the pairs to odd positions until the next one: after the dash at
    // 8 come 9 and 11, then the dash at 13. Exactly 16 bytes result, and i + 1 stays within the 36
    // characters.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != QLatin1Char('-')) return std::nullopt;
      ++i;
    }
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    // Digits in either case are accepted, although uuidText writes capitals.
    if (high < 0 || low < 0) return std::nullopt;
    bytes[count++] = static_cast<uchar>(high << 4 | low);
  }
  return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}

std::optional<QDateTime> parseDate(QStringView text) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (text.size() != 20) return std::nullopt;
  if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T') ||
      text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') || text[19] != QLatin1Char('Z')) {
    return std::nullopt;
  }
  const int year = decimalDigits(text, 0, 4), month = decimalDigits(text, 5, 2), day = decimalDigits(text, 8, 2);
  const int hour = decimalDigits(text, 11, 2), minute = decimalDigits(text, 14, 2);
  const int second = decimalDigits(text, 17, 2);
  // Catches characters that are not digits; the validity checks below catch numbers out of range,
  // such as 30 February or hour 24.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

QString dateText(const QDateTime& date, const JsonPathNode& node) {
  if (!date.isValid()) throwEncoding(node, QStringLiteral("Unable to encode an invalid date."));
  // Converted to UTC first, since the Z is added as plain text. Fractions of a second are not
  // written, so 10:00:00.900 is read back as 10:00:00.
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

}  // namespace json_detail

std::optional<QDateTime> dateFromIsoText(QStringView text) { return json_detail::parseDate(text); }

QString isoTextFromDate(const QDateTime& date) {
  // Gives a null string for an invalid date, where dateText throws.
  if (!date.isValid()) return QString();
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

void JsonReader::fail(JsonCodingError::Kind kind, const QString& description) const {
  throw JsonDecodingError(kind, m_node.path(), description);
}

void JsonReader::failTypeMismatch(const char* expected) const {
  // Null is reported as a missing value and not as a wrong type, so callers can tell the two apart
  // by the kind of error.
  if (isNull()) {
    fail(JsonCodingError::Kind::valueNotFound,
         QStringLiteral("Expected %1 but found null instead.").arg(QLatin1StringView(expected)));
  }
  fail(JsonCodingError::Kind::typeMismatch,
       QStringLiteral("Expected to decode %1 but found %2 instead.")
           .arg(QLatin1StringView(expected), QLatin1StringView(typeName(m_value))));
}

QString JsonReader::readString() const {
  // Checked first, because toString would quietly give an empty text for a value of another type.
  if (!m_value.isString()) failTypeMismatch("a string");
  QString text = m_value.toString();
  if (text.size() > kMaximumStringLength) {
    fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("A text of %1 characters is longer than the %2 a stored "
                                                              "text may hold.")
                                                   .arg(text.size())
                                                   .arg(kMaximumStringLength));
  }
  return text;
}

double JsonReader::readDouble() const {
  if (!m_value.isDouble()) failTypeMismatch("a number");
  const double value = m_value.toDouble();
  if (!std::isfinite(value)) {
    fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Number is not representable as a finite double."));
  }
  return value;
}

qint64 JsonReader::readInt64() const {
  if (!m_value.isDouble()) failTypeMismatch("an integer");
  // toInteger gives its default unless the number is whole and fits; two defaults tell the cases apart.
  const qint64 a = m_value.toInteger(0);
  const qint64 b = m_value.toInteger(1);
  // For 2.5 the two calls give 0 and 1, so it is refused; for 7 both give 7, and a real 0 gives 0
  // twice.
  if (a != b) {
    fail(JsonCodingError::Kind::dataCorrupted,
         QStringLiteral("Parsed JSON number <%1> does not fit in a signed 64-bit integer.")
             .arg(QString::number(m_value.toDouble(), 'g', 17)));
  }
  return a;
}

bool JsonReader::readBool() const {
  if (!m_value.isBool()) failTypeMismatch("a boolean");
  return m_value.toBool();
}

QUuid JsonReader::readUuid() const {
  const QString text = readString();
  const std::optional<QUuid> uuid = json_detail::parseUuid(text);
  if (!uuid)
    fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  return *uuid;
}

QDateTime JsonReader::readDate() const {
  const QString text = readString();
  // A rule replaces the built-in form altogether; a text it rejects is not tried again as ISO
  // 8601.
  if (const JsonDateRule* rule = m_node.dateRule()) {
    const std::optional<QDateTime> date = rule->parse(text);
    if (!date) fail(JsonCodingError::Kind::dataCorrupted, QString::fromUtf8(rule->failureDescription) + text);
    return *date;
  }
  const std::optional<QDateTime> date = json_detail::parseDate(text);
  if (!date)
    fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
  return *date;
}

JsonObjectReader JsonReader::readObject() const {
  if (!m_value.isObject()) failTypeMismatch("an object");
  return JsonObjectReader(m_value.toObject(), m_node);
}

QJsonArray JsonReader::readArray() const {
  if (!m_value.isArray()) failTypeMismatch("an array");
  return m_value.toArray();
}

bool JsonObjectReader::has(const char* key) const {
  const QJsonValue value = m_object.value(QLatin1StringView(key));
  // A key holding null counts as absent, as it does in optional().
  return !value.isNull() && !value.isUndefined();
}

bool JsonObjectReader::has(const QString& key) const {
  const QJsonValue value = m_object.value(key);
  return !value.isNull() && !value.isUndefined();
}

JsonReader JsonObjectReader::at(const char* key) const {
  const auto it = m_object.constFind(QLatin1StringView(key));
  if (it == m_object.constEnd()) {
    // A missing key is reported at the path of the object, while a null is reported below at the
    // path of the member itself.
    fail(JsonCodingError::Kind::keyNotFound,
         QStringLiteral("No value associated with key \"%1\".").arg(QLatin1StringView(key)));
  }
  // The member's node points to this reader's node, so this reader must outlive the one returned.
  const JsonReader member(it.value(), JsonPathNode(&m_node, key));
  if (member.isNull()) {
    member.fail(JsonCodingError::Kind::valueNotFound, QStringLiteral("Expected a value but found null instead."));
  }
  return member;
}

JsonReader JsonObjectReader::at(const QString& key) const {
  const auto it = m_object.constFind(key);
  if (it == m_object.constEnd()) {
    fail(JsonCodingError::Kind::keyNotFound, QStringLiteral("No value associated with key \"%1\".").arg(key));
  }
  const JsonReader member(it.value(), JsonPathNode(&m_node, key));
  if (member.isNull()) {
    member.fail(JsonCodingError::Kind::valueNotFound, QStringLiteral("Expected a value but found null instead."));
  }
  return member;
}

std::optional<JsonReader> JsonObjectReader::optional(const char* key) const {
  const auto it = m_object.constFind(QLatin1StringView(key));
  if (it == m_object.constEnd()) return std::nullopt;
  const QJsonValue value = it.value();
  // Only absence and null give no value; a value of the wrong type is handed on and fails when it
  // is read.
  if (value.isNull() || value.isUndefined()) return std::nullopt;
  return JsonReader(value, JsonPathNode(&m_node, key));
}

QString JsonObjectReader::singleCase(std::initializer_list<const char*> caseNames) const {
  return QString::fromLatin1(singleCaseName(caseNames));
}

const char* JsonObjectReader::singleCaseName(std::initializer_list<const char*> caseNames) const {
  const char* found = nullptr;
  int count = 0;
  for (const char* name : caseNames) {
    // Counts keys by presence, so one holding null counts as well. Names outside the list are
    // ignored: "string" beside "int" fails, "string" beside an unlisted key passes.
    if (m_object.contains(QLatin1StringView(name))) {
      found = name;
      ++count;
    }
  }
  if (count != 1)
    fail(JsonCodingError::Kind::typeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
  return found;
}

void JsonObjectReader::fail(JsonCodingError::Kind kind, const QString& description) const {
  throw JsonDecodingError(kind, m_node.path(), description);
}

void JsonObjectReader::noteRepair(const QString& sentence) const {
  // With no list on the way to the root, the sentence is dropped and reading goes on.
  if (JsonReadRepairs* repairs = m_node.readRepairs()) repairs->add(sentence);
}

void JsonObjectReader::failAt(const char* key, JsonCodingError::Kind kind, const QString& description) const {
  // Builds a node for the key just for its path, so the error names the member and not the object
  // around it.
  throw JsonDecodingError(kind, JsonPathNode(&m_node, key).path(), description);
}

QJsonValue parseJsonText(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) {
    // The path is empty, as no value has been reached yet, so the message is the description
    // alone.
    throw JsonDecodingError(JsonCodingError::Kind::dataCorrupted, JsonPath(),
                            QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
  }
  if (document.isArray()) return document.array();
  return document.object();
}

QJsonValue parseJsonValueText(const QByteArray& text) {
  qsizetype first = 0;
  while (first < text.size() && QByteArrayView(" \t\n\r").contains(text[first])) ++first;
  // An object or array goes to the parser unwrapped; leading whitespace is skipped only to find
  // this first character.
  if (first < text.size() && (text[first] == '{' || text[first] == '[')) return parseJsonText(text);
  // Qt's documents hold only objects and arrays: a lone value is read as the one element of an array.
  const QJsonValue wrapped = parseJsonText('[' + text + ']');
  const QJsonArray array = wrapped.toArray();
  // The text "5" becomes "[5]" and gives 5. An empty text becomes an empty array, and "1,2" an
  // array of two, and both are refused here.
  if (array.size() != 1) {
    throw JsonDecodingError(JsonCodingError::Kind::dataCorrupted, JsonPath(),
                            QStringLiteral("The given data was not valid JSON: not one value."));
  }
  return array.first();
}

QByteArray jsonText(const QJsonValue& value, bool indented) {
  return writeJsonText(value, JsonTextStyle{indented, /*escapesSlashes=*/false});
}

}  // namespace vorn
