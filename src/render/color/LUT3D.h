#pragma once

#include "platform/image/Image.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// A 3D colour look-up table: `size` lattice points per axis, each an RGB output with alpha 1,
// red index fastest, then green, then blue (the order of cube files and of the colour-cube filter).
// The domain is the input colour at the first and the last lattice point of each axis, as the file
// declares it; lookups map each channel through it. An immutable value that shares its lattice
// between copies and threads.
class LUT3D {
 public:
  using Vector3 = std::array<float, 3>;

  // The colour-cube filter made from a table, ready to apply to pictures.
  struct Filter {
    int dimension = 0;
    std::shared_ptr<const std::vector<float>> data;
    Vector3 domainMin{0, 0, 0};
    Vector3 domainMax{1, 1, 1};
    Image apply(const Image& image) const;
  };

  // Nothing unless size ≥ 2, data holds exactly 4 × size³ floats and each channel's domain minimum
  // is below its maximum (isValidDomain): the requirements of every table, checked here rather
  // than trusted.
  static std::optional<LUT3D> make(std::int64_t size, Vector3 domainMin, Vector3 domainMax, std::vector<float> data,
                                   std::optional<QString> title = std::nullopt);
  // Finite bounds, each minimum below its maximum, and a span the lookup can divide by.
  static bool isValidDomain(const Vector3& domainMin, const Vector3& domainMax);

  std::int64_t size() const { return m_size; }
  const Vector3& domainMin() const { return m_domainMin; }
  const Vector3& domainMax() const { return m_domainMax; }
  const std::vector<float>& data() const { return *m_data; }
  const std::optional<QString>& title() const { return m_title; }

  // The lattice as 16 × size³ bytes of native-endian floats.
  QByteArray cubeData() const;
  // The colour-cube filter of this table; nothing when the lattice exceeds what the filter takes.
  // The render context works in one colour space, so no colour space is asked for.
  std::optional<Filter> makeFilter() const;

  friend bool operator==(const LUT3D& a, const LUT3D& b);

 private:
  LUT3D() = default;
  std::int64_t m_size = 0;
  Vector3 m_domainMin{0, 0, 0};
  Vector3 m_domainMax{1, 1, 1};
  std::shared_ptr<const std::vector<float>> m_data;
  std::optional<QString> m_title;
};

}  // namespace vorn
