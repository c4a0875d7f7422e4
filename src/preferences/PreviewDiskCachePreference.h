#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// How many bytes the on-disk cache of rendered preview frames may hold: off or a fixed number of
// gigabytes (2^30 bytes each), 5 GB unless the user chose otherwise. The General pane writes the
// choice under kStorageKey and applies it to the running cache; the launch reads it to size the cache.
class PreviewDiskCachePreference {
 public:
  enum class Case { off, gb1, gb2, gb5, gb10, gb20, gb50 };

  static constexpr char kStorageKey[] = "PreviewDiskCache.capBytes.v1";

  constexpr PreviewDiskCachePreference(Case value = Case::gb5) : m_case(value) {}  // NOLINT: a choice is its case
  // Reads a stored string; anything it does not recognise is the default choice.
  static PreviewDiskCachePreference fromStoredRaw(const QString& stored);
  static QList<PreviewDiskCachePreference> allCases();

  Case value() const { return m_case; }
  std::optional<int> gigabytes() const;
  // "off" or "gb" followed by the number of gigabytes.
  QString storedRaw() const;
  // "Off" or the number of gigabytes followed by " GB".
  QString label() const;
  std::int64_t capBytes() const;

  friend bool operator==(PreviewDiskCachePreference a, PreviewDiskCachePreference b) { return a.m_case == b.m_case; }

 private:
  Case m_case;
};

}  // namespace vorn
