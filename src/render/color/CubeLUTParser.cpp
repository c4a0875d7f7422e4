/*
 * Turns cube LUT text into RGBA float lattices for LUT3D. load reads and decodes the file, then
 * hands its text to parse, which walks the lines once and collects headers and data rows in
 * whatever order they come. Domain, size and row count are checked after the last line, because a
 * header may follow the data it describes. A 1D table is expanded to a cube, so both kinds end in
 * LUT3D::make. The first error met ends the parse.
 */
#include "render/color/CubeLUTParser.h"

#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace vorn {

namespace {

using Vector3 = LUT3D::Vector3;

bool isHorizontalSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isHorizontalSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isHorizontalSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Pieces separated by runs of spaces and tabs.
std::vector<std::string_view> pieces(std::string_view s) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Trailing separators leave i equal to start, and without this test they would add an empty
    // piece.
    if (i > start) result.push_back(s.substr(start, i - start));
  }
  return result;
}

// The keyword must be given in capitals, since just the line's letters are raised. This is a plain
// prefix test that asks for no blank afterwards: LUT_3D_SIZE33 matches and its value reads as 33.
bool startsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The sign is taken off by hand because from_chars accepts no leading plus. The whole view has to
// be one integer, so "33 x" gives nothing.
std::optional<std::int64_t> readInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  // Read the magnitude unsigned so that the most negative value still fits.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (negative) {
    if (magnitude > std::uint64_t(INT64_MAX) + 1) return std::nullopt;
    // The unsigned subtraction wraps to the two's complement pattern: 5 becomes 2^64 - 5, which
    // converts to -5, and 2^63 converts to the most negative value.
    return std::int64_t(0 - magnitude);
  }
  if (magnitude > std::uint64_t(INT64_MAX)) return std::nullopt;
  return std::int64_t(magnitude);
}

// Reads the first count numbers and ignores further pieces; with a count of 2 the third element
// stays 0. On failure it sets error and returns zeros, so callers must test error before using the
// result. Too few pieces report the whole value, a bad number just its own piece.
Vector3 readTriple(std::string_view value, std::size_t count, std::optional<CubeLUTParser::ParseError>& error) {
  const std::vector<std::string_view> parts = pieces(value);
  if (parts.size() < count) {
    error = CubeLUTParser::ParseError{CubeLUTParser::ParseError::Kind::invalidNumber, 0, text(value), 0, 0};
    return {};
  }
  Vector3 result{0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<float> number = CubeLUTParser::readFloat(parts[i]);
    if (!number) {
      error = CubeLUTParser::ParseError{CubeLUTParser::ParseError::Kind::invalidNumber, 0, text(parts[i]), 0, 0};
      return {};
    }
    result[i] = *number;
  }
  return result;
}

// The shortest text that reads back as the same float, as the file most likely spelled it.
QString shortest(float value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the length has to come from the end pointer.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? QString::fromLatin1(buffer, qsizetype(end - buffer)) : QString();
}

CubeLUTParser::ParseResult failure(CubeLUTParser::ParseError error) { return {std::nullopt, std::move(error)}; }

}  // namespace

QString CubeLUTParser::ParseError::description() const {
  switch (kind) {
    case Kind::invalidSize:
      return QStringLiteral("Invalid LUT size: ") + QString::number(size);
    case Kind::invalidNumber:
      return QStringLiteral("Invalid numeric token: ") + text;
    case Kind::dataCountMismatch:
      return QStringLiteral("LUT data count mismatch \u2014 expected ") + QString::number(expected) +
             QStringLiteral(" entries, got ") + QString::number(actual);
    case Kind::empty:
      return QStringLiteral("Empty LUT data");
    case Kind::missingSize:
      return QStringLiteral("Missing LUT_3D_SIZE / LUT_1D_SIZE header");
    case Kind::invalidDomain:
      return QStringLiteral("Invalid LUT domain: the minimum must be below the maximum (") + text + QStringLiteral(")");
  }
  return {};
}

std::optional<float> CubeLUTParser::readFloat(std::string_view piece) {
  std::string_view s = piece;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars would accept a minus itself, so without this test "+-1" would read as -1.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  std::chars_format format = std::chars_format::general;
  // from_chars takes hexadecimal digits without their prefix, so it is removed here: "0x1p-1"
  // reads as 0.5. A bare "0x" stays in the general format, which stops at the x and is refused
  // below.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    format = std::chars_format::hex;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, format);
  // Refuses pieces read in part, such as "0.5abc" or "1,5", and values beyond float's range, such
  // as "1e99".
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Infinities and NaN are valid spellings, but no colour: they would travel into every pixel.
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

CubeLUTParser::ParseResult CubeLUTParser::parse(const QString& source) {
  const QByteArray utf8 = source.toUtf8();
  // The line views below point into utf8, which must stay alive and unchanged during the parse;
  // text() copies whatever goes into the result.
  const std::string_view all(utf8.constData(), std::size_t(utf8.size()));

  std::optional<std::int64_t> size3D, size1D;
  std::optional<QString> title;
  Vector3 domainMin{0, 0, 0}, domainMax{1, 1, 1};
  std::vector<Vector3> entries;
  entries.reserve(1024);

  std::size_t position = 0;
  while (position < all.size()) {
    std::size_t end = position;
    while (end < all.size() && all[end] != '\n' && all[end] != '\r') ++end;
    const std::string_view line = trimmed(all.substr(position, end - position));
    // One line end: LF, CR or the pair CR LF.
    position = end;
    if (position < all.size() && all[position] == '\r') ++position;
    if (position < all.size() && all[position] == '\n' && (position == end || all[position - 1] == '\r')) ++position;
    // A # starts a comment at the beginning of a line. After three numbers it does no harm either,
    // since a data row's further pieces are ignored.
    if (line.empty() || line.front() == '#') continue;

    // Only the keyword's length counts here, so one call serves both spellings of a pair:
    // LUT_3D_SIZE and LUT_1D_SIZE are equally long, as are the two domain and the two range
    // keywords.
    auto valueAfter = [&](std::string_view keyword) { return trimmed(line.substr(keyword.size())); };
    std::optional<ParseError> error;
    if (startsWithKeyword(line, "TITLE")) {
      const std::size_t first = line.find('"');
      const std::size_t last = line.rfind('"');
      // Taking the outermost quotes keeps any quotes inside the title. With no quote or a single
      // one the title stays unset, which is not an error.
      if (first != std::string_view::npos && last != first) title = text(line.substr(first + 1, last - first - 1));
    } else if (startsWithKeyword(line, "LUT_3D_SIZE") || startsWithKeyword(line, "LUT_1D_SIZE")) {
      const bool is3D = startsWithKeyword(line, "LUT_3D_SIZE");
      const std::string_view value = valueAfter("LUT_3D_SIZE");
      const std::optional<std::int64_t> number = readInteger(value);
      // Just the spelling is checked here; the range is checked after the loop. A repeated header
      // replaces the earlier value.
      if (!number) return failure({ParseError::Kind::invalidNumber, 0, text(value), 0, 0});
      (is3D ? size3D : size1D) = *number;
    } else if (startsWithKeyword(line, "DOMAIN_MIN") || startsWithKeyword(line, "DOMAIN_MAX")) {
      const Vector3 v = readTriple(valueAfter("DOMAIN_MIN"), 3, error);
      if (error) return failure(*error);
      (startsWithKeyword(line, "DOMAIN_MIN") ? domainMin : domainMax) = v;
    } else if (startsWithKeyword(line, "LUT_3D_INPUT_RANGE") || startsWithKeyword(line, "LUT_1D_INPUT_RANGE")) {
      const Vector3 v = readTriple(valueAfter("LUT_3D_INPUT_RANGE"), 2, error);
      if (error) return failure(*error);
      // One range serves all three channels and shares its variables with DOMAIN_MIN and
      // DOMAIN_MAX, so whichever line comes later wins.
      domainMin = {v[0], v[0], v[0]};
      domainMax = {v[1], v[1], v[1]};
    } else {
      const std::vector<std::string_view> parts = pieces(line);
      // Short lines are skipped, which lets unknown keywords with one value pass. A data row cut
      // to two numbers is skipped too and shows up later as a count mismatch. An unknown keyword
      // with two or more values fails below, as its name is no number.
      if (parts.size() < 3) continue;
      Vector3 entry{0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        const std::optional<float> number = readFloat(parts[std::size_t(i)]);
        if (!number) return failure({ParseError::Kind::invalidNumber, 0, text(parts[std::size_t(i)]), 0, 0});
        entry[std::size_t(i)] = *number;
      }
      entries.push_back(entry);
    }
  }

  if (!LUT3D::isValidDomain(domainMin, domainMax)) {
    static const char* const kChannels[] = {"red", "green", "blue"};
    // Finds the first bad channel by testing each in the red position beside two valid 0...1
    // ranges. The search stops at 2 because blue must be at fault once red and green pass: a
    // domain of 0 0 1 to 1 1 1 reports "blue from 1 to 1".
    int c = 0;
    while (c < 2 && LUT3D::isValidDomain({domainMin[c], 0, 0}, {domainMax[c], 1, 1})) ++c;
    const QString bounds = QString::fromLatin1(kChannels[c]) + QStringLiteral(" from ") + shortest(domainMin[c]) +
                           QStringLiteral(" to ") + shortest(domainMax[c]);
    return failure({ParseError::Kind::invalidDomain, 0, bounds, 0, 0});
  }

  const auto count = std::int64_t(entries.size());
  // When both size headers are present the 3D one decides, and the rows must fill its cube: a size
  // of 33 needs 35937 of them.
  if (size3D) {
    const std::int64_t n = *size3D;
    // Bounded before n³ is formed, so it neither overflows nor asks for an absurd allocation.
    if (n < 2 || n > kMaxSize) return failure({ParseError::Kind::invalidSize, n, {}, 0, 0});
    if (count != n * n * n) return failure({ParseError::Kind::dataCountMismatch, 0, {}, n * n * n, count});
    std::vector<float> data(std::size_t(4 * count));
    // Rows keep the file's order, and each gains an alpha of 1 as its fourth float.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      data[4 * i] = entries[i][0];
      data[4 * i + 1] = entries[i][1];
      data[4 * i + 2] = entries[i][2];
      data[4 * i + 3] = 1.0f;
    }
    return {LUT3D::make(n, domainMin, domainMax, std::move(data), title), std::nullopt};
  }
  if (size1D) {
    const std::int64_t n = *size1D;
    if (n < 2 || n > kMaxSize) return failure({ParseError::Kind::invalidSize, n, {}, 0, 0});
    if (count != n) return failure({ParseError::Kind::dataCountMismatch, 0, {}, n, count});
    std::vector<float> data(std::size_t(4 * n * n * n));
    float* out = data.data();
    // Red varies fastest and blue slowest. Each output channel depends on its own input alone, so
    // its value comes from the row at that channel's index. With n = 2, the second point (i = 0, j
    // = 0, k = 1) takes red from row 1, and green and blue from row 0.
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t k = 0; k < n; ++k, out += 4) {
          out[0] = entries[std::size_t(k)][0];
          out[1] = entries[std::size_t(j)][1];
          out[2] = entries[std::size_t(i)][2];
          out[3] = 1.0f;
        }
      }
    }
    return {LUT3D::make(n, domainMin, domainMax, std::move(data), title), std::nullopt};
  }
  // Empty text ends here as well, since it holds no size header.
  return failure({ParseError::Kind::missingSize, 0, {}, 0, 0});
}

CubeLUTParser::LoadResult CubeLUTParser::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, std::nullopt, file.errorString()};
  const QByteArray bytes = file.readAll();
  // readAll returns what it got even when reading fails midway, so the error state is the way to
  // tell a cut-off file from a whole one.
  if (file.error() != QFileDevice::NoError) return {std::nullopt, std::nullopt, file.errorString()};
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString textContent = decoder(bytes);
  // Decoding happens in the conversion to QString above, so the error flag has its meaning only
  // after it. Invalid bytes would otherwise reach parse as replacement characters.
  if (decoder.hasError()) return {std::nullopt, std::nullopt, QStringLiteral("The file is not valid UTF-8 text.")};
  ParseResult result = parse(textContent);
  return {std::move(result.lut), std::move(result.error), {}};
}

}  // namespace vorn
