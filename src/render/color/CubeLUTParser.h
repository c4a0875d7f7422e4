#pragma once

#include "render/color/LUT3D.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// Reads cube LUT text files (3D tables, and 1D tables expanded to 3D). Keywords are
// case-insensitive, lines may end in LF, CR or CR LF, and numbers are read in the C locale whatever
// the user's locale. Sizes are bounded before anything is allocated, and numbers that are not
// finite are refused, so a broken or hostile file can neither exhaust memory nor put NaN in pixels.
// A domain whose minimum is not below its maximum in some channel maps no colour to the lattice and
// is refused.
class CubeLUTParser {
 public:
  // The largest lattice accepted, per axis, for 3D tables and for 1D tables (which expand to
  // size³ points): 256³ points take 256 MiB as floats.
  static constexpr std::int64_t kMaxSize = 256;

  struct ParseError {
    enum class Kind { invalidSize, invalidNumber, dataCountMismatch, empty, missingSize, invalidDomain };
    Kind kind = Kind::missingSize;
    std::int64_t size = 0;      // invalidSize
    QString text;               // invalidNumber; for invalidDomain the channel and its bounds
    std::int64_t expected = 0;  // dataCountMismatch
    std::int64_t actual = 0;    // dataCountMismatch

    QString description() const;
    friend bool operator==(const ParseError&, const ParseError&) = default;
  };

  struct ParseResult {
    std::optional<LUT3D> lut;
    std::optional<ParseError> error;
  };

  struct LoadResult {
    std::optional<LUT3D> lut;
    std::optional<ParseError> error;
    QString fileError;  // the file could not be read or is not UTF-8; the other two are then empty
  };

  static ParseResult parse(const QString& text);
  static LoadResult load(const QString& path);

  // One number as the format reads it: an optional sign, decimal digits with fraction and exponent
  // or a hexadecimal form, consuming the whole piece; nothing otherwise or when not finite.
  static std::optional<float> readFloat(std::string_view piece);
};

}  // namespace vorn
