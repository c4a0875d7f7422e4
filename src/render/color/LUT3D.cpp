/*
 * Checks a colour table once, in make, and then shares its lattice by reference. Copies of a table
 * and the filters made from it point at the same floats, while cubeData hands out a copy as bytes.
 */
#include "render/color/LUT3D.h"

#include "render/filters/ColorCubeFilter.h"

#include <cstring>

namespace vorn {

std::optional<LUT3D> LUT3D::make(std::int64_t size, Vector3 domainMin, Vector3 domainMax, std::vector<float> data,
                                 std::optional<QString> title) {
  // Beyond this the count below would overflow; no real table comes near it.
  if (size < 2 || size > 2'000'000) return std::nullopt;
  const auto expected = std::uint64_t(4) * std::uint64_t(size) * std::uint64_t(size) * std::uint64_t(size);
  if (data.size() != expected || !isValidDomain(domainMin, domainMax)) return std::nullopt;
  LUT3D lut;
  lut.m_size = size;
  lut.m_domainMin = domainMin;
  lut.m_domainMax = domainMax;
  lut.m_data = std::make_shared<const std::vector<float>>(std::move(data));
  lut.m_title = std::move(title);
  return lut;
}

bool LUT3D::isValidDomain(const Vector3& domainMin, const Vector3& domainMax) {
  return ColorCubeFilter::Domain{domainMin, domainMax}.isValid();
}

QByteArray LUT3D::cubeData() const {
  const std::vector<float>& floats = *m_data;
  // The length is in bytes: a table of size 2 holds 32 floats and gives 128 bytes.
  return QByteArray(reinterpret_cast<const char*>(floats.data()), qsizetype(floats.size() * sizeof(float)));
}

std::optional<LUT3D::Filter> LUT3D::makeFilter() const {
  // A table can be valid and still too large to draw with, so callers must expect nothing here
  // even after make succeeded.
  if (m_size > ColorCubeFilter::kMaxDimension) return std::nullopt;
  return Filter{int(m_size), m_data, m_domainMin, m_domainMax};
}

Image LUT3D::Filter::apply(const Image& image) const {
  return ColorCubeFilter::apply(image, dimension, data, ColorCubeFilter::Domain{domainMin, domainMax});
}

bool operator==(const LUT3D& a, const LUT3D& b) {
  if (a.m_size != b.m_size || a.m_domainMin != b.m_domainMin || a.m_domainMax != b.m_domainMax ||
      a.m_title != b.m_title) {
    return false;
  }
  // Copies share one lattice, so the pointer test settles them without reading a float. Tables
  // built separately are compared value by value, where a not-a-number entry makes them unequal.
  return a.m_data == b.m_data || *a.m_data == *b.m_data;
}

}  // namespace vorn
