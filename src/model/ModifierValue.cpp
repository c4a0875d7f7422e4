/*
 * Gives modifier parameters their JSON form, equality and hash. A ModifierValue holds one of nine
 * payload types, and the index of the one it holds selects the name it is stored under, the way it
 * is compared and the first thing hashed. Reading goes the other way, from the stored name to the
 * matching make function. Texts and URLs are brought to one common form before they are compared
 * or hashed, so equal values feed the hasher the same data.
 */
#include "model/ModifierValue.h"

#include <string_view>

namespace vorn {

namespace {

// Indexed by the variant's index in toJson, so the order must match both Storage and Case. The
// names are also the keys in stored documents: renaming one here stops fromJson from recognising
// what was saved under the old name.
const char* const kCaseNames[] = {"double", "int", "bool", "string", "color", "curve", "url", "rect", "point"};

// Returns -1 for anything but the ASCII hex digits, including digits of other scripts.
int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// toJson, hash and operator== all use this one text form, so URLs that compare equal also hash and
// save alike.
QString urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

}  // namespace

// The plain comparison spares identical texts the cost of normalising. Otherwise both are composed
// first, so "é" as one code point equals "e" followed by a combining acute accent.
bool canonicallyEqual(const QString& a, const QString& b) {
  if (a == b) return true;
  return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Hashes the same composed form that canonicallyEqual compares; hashing the raw text would give
// equal strings different hashes.
void addCanonicalString(Hasher& hasher, const QString& text) {
  hasher.addString(text.normalized(QString::NormalizationForm_C));
}

// Gathers the digits into one number, then lets the digit count decide how it is split into
// channels. Blanks are trimmed only around the whole text and one "#" is dropped, so "# fff" and
// "##fff" give nothing.
std::optional<ModifierColor> ModifierColor::fromHex(QStringView text) {
  QStringView digits = text.trimmed();
  if (digits.startsWith(QLatin1Char('#'))) digits = digits.mid(1);
  if (digits.isEmpty()) return std::nullopt;
  quint64 number = 0;
  for (QChar c : digits) {
    const int value = hexDigit(c);
    if (value < 0) return std::nullopt;
    number = number * 16 + static_cast<quint64>(value);
    // Checking at every digit also keeps the 64-bit number from overflowing on long input. Long
    // runs of zeros pass here and are refused by their length below.
    if (number > 0xFFFFFFFFull) return std::nullopt;  // must fit in 32 bits
  }
  auto byte = [number](int shift) { return static_cast<double>((number >> shift) & 0xFF) / 255.0; };
  switch (digits.size()) {
    case 3: {
      // Multiplying by 17 doubles the hex digit, 8 becoming 0x88 = 136. "#F80" thus gives 255, 136
      // and 0, or about 1.0, 0.533 and 0.0, the same as "#FF8800".
      auto nibble = [number](int shift) { return static_cast<double>(((number >> shift) & 0xF) * 17) / 255.0; };
      return ModifierColor{nibble(8), nibble(4), nibble(0), 1.0};
    }
    case 6:
      return ModifierColor{byte(16), byte(8), byte(0), 1.0};
    // Alpha is the last byte, not the first: "#FF000080" is red with alpha 128/255, about 0.502.
    case 8:
      return ModifierColor{byte(24), byte(16), byte(8), byte(0)};
    default:
      return std::nullopt;
  }
}

ModifierColor ModifierColor::fromJson(const JsonObjectReader& r) {
  return ModifierColor{r.get<double>("red"), r.get<double>("green"), r.get<double>("blue"), r.get<double>("alpha")};
}

void ModifierColor::toJson(JsonObjectWriter& w) const {
  w.put("red", red);
  w.put("green", green);
  w.put("blue", blue);
  w.put("alpha", alpha);
}

void ModifierColor::hash(Hasher& h) const {
  h.addDouble(red);
  h.addDouble(green);
  h.addDouble(blue);
  h.addDouble(alpha);
}

CurvePoint CurvePoint::fromJson(const JsonObjectReader& r) {
  return CurvePoint{r.get<double>("x"), r.get<double>("y")};
}

void CurvePoint::toJson(JsonObjectWriter& w) const {
  w.put("x", x);
  w.put("y", y);
}

void CurvePoint::hash(Hasher& h) const {
  h.addDouble(x);
  h.addDouble(y);
}

// The four members start as copies of one QList, which share their data until one of them is
// changed.
CurveData CurveData::identity() {
  const QList<CurvePoint> line{{0, 0}, {1, 1}};
  return CurveData{line, line, line, line};
}

CurveData CurveData::fromJson(const JsonObjectReader& r) {
  return CurveData{r.getList<CurvePoint>("master"), r.getList<CurvePoint>("red"), r.getList<CurvePoint>("green"),
                   r.getList<CurvePoint>("blue")};
}

void CurveData::toJson(JsonObjectWriter& w) const {
  w.put("master", master);
  w.put("red", red);
  w.put("green", green);
  w.put("blue", blue);
}

void CurveData::hash(Hasher& h) const {
  for (const QList<CurvePoint>* list : {&master, &red, &green, &blue}) {
    // The count marks where each list ends. Without it, moving the last master point to the front
    // of red would leave the hash unchanged.
    h.addCount(list->size());
    for (const CurvePoint& point : *list) point.hash(h);
  }
}

CodableRect CodableRect::fromJson(const JsonObjectReader& r) {
  return CodableRect{r.get<double>("x"), r.get<double>("y"), r.get<double>("width"), r.get<double>("height")};
}

void CodableRect::toJson(JsonObjectWriter& w) const {
  w.put("x", x);
  w.put("y", y);
  w.put("width", width);
  w.put("height", height);
}

void CodableRect::hash(Hasher& h) const {
  h.addDouble(x);
  h.addDouble(y);
  h.addDouble(width);
  h.addDouble(height);
}

CodablePoint CodablePoint::fromJson(const JsonObjectReader& r) {
  return CodablePoint{r.get<double>("x"), r.get<double>("y")};
}

void CodablePoint::toJson(JsonObjectWriter& w) const {
  w.put("x", x);
  w.put("y", y);
}

void CodablePoint::hash(Hasher& h) const {
  h.addDouble(x);
  h.addDouble(y);
}

// The stored name alone picks the type; the form of the payload is not used to guess it. A case
// added to the variant needs its name in the list below and a test of its own here.
ModifierValue ModifierValue::fromJson(const JsonObjectReader& r) {
  // Read for every parameter of every modifier of a document: the case is named without making a text of it.
  const std::string_view name = r.singleCaseName({kCaseNames[0], kCaseNames[1], kCaseNames[2], kCaseNames[3],
                                                  kCaseNames[4], kCaseNames[5], kCaseNames[6], kCaseNames[7],
                                                  kCaseNames[8]});
  const JsonObjectReader payload = r.at(name.data()).readObject();
  if (name == "double") return makeDouble(payload.get<double>("_0"));
  if (name == "int") return makeInt(payload.get<qint64>("_0"));
  if (name == "bool") return makeBool(payload.get<bool>("_0"));
  if (name == "string") return makeString(payload.get<QString>("_0"));
  if (name == "color") return makeColor(payload.get<ModifierColor>("_0"));
  if (name == "curve") return makeCurve(payload.get<CurveData>("_0"));
  if (name == "url") {
    const JsonReader member = payload.at("_0");
    const QString text = member.readString();
    // Strict parsing refuses malformed text that tolerant parsing would try to repair, and the
    // failure is reported on the "_0" member itself.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
      member.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
    }
    return makeUrl(url);
  }
  if (name == "rect") return makeRect(payload.get<CodableRect>("_0"));
  // There is no test for the last case: a name that matched none of the above is read as a point.
  return makePoint(payload.get<CodablePoint>("_0"));
}

void ModifierValue::toJson(JsonObjectWriter& w) const {
  const char* name = kCaseNames[m_value.index()];
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        // A URL is handed over as text; the other payloads are passed on as they are.
        if constexpr (std::is_same_v<T, QUrl>) {
          w.putCase(name, urlText(payload));
        } else {
          w.putCase(name, payload);
        }
      },
      m_value);
}

void ModifierValue::hash(Hasher& h) const {
  // The index goes in first so that double 1.0 and int 1, which are unequal, feed the hasher
  // different data.
  h.addCount(static_cast<qsizetype>(m_value.index()));
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, double>) {
          h.addDouble(payload);
        } else if constexpr (std::is_same_v<T, qint64>) {
          h.addInt64(payload);
        } else if constexpr (std::is_same_v<T, bool>) {
          h.addBool(payload);
        } else if constexpr (std::is_same_v<T, QString>) {
          addCanonicalString(h, payload);
        } else if constexpr (std::is_same_v<T, QUrl>) {
          h.addString(urlText(payload));
        } else {
          // The colour, curve, rect and point structs hash themselves. A new payload type needs
          // such a hash method or a branch above, or this will not compile.
          payload.hash(h);
        }
      },
      m_value);
}

bool operator==(const ModifierValue& a, const ModifierValue& b) {
  // After this check both sides hold the same alternative, so the std::get calls below cannot
  // throw.
  if (a.m_value.index() != b.m_value.index()) return false;
  switch (a.valueCase()) {
    case ModifierValue::Case::string:
      return canonicallyEqual(std::get<3>(a.m_value), std::get<3>(b.m_value));
    case ModifierValue::Case::url:
      return urlText(std::get<6>(a.m_value)) == urlText(std::get<6>(b.m_value));
    default:
      // Doubles follow IEEE rules, also inside the structs: 0.0 equals -0.0, and a value holding
      // NaN is unequal even to its own copy.
      return a.m_value == b.m_value;
  }
}

// QHash and QSet find these overloads by argument-dependent lookup, so they must stay in the
// namespace of their types.
std::size_t qHash(const ModifierColor& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CurvePoint& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CurveData& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CodableRect& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const CodablePoint& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const ModifierValue& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
