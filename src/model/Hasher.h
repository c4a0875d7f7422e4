#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorn {

// Feeds the fields of a value record, in order, into one hash value. Records hash exactly what their
// equality compares; values are for hashed containers and fingerprints within one run, never stored.
class Hasher {
 public:
  explicit Hasher(std::size_t seed = 0) : m_state(0x243F6A8885A308D3ull ^ static_cast<std::uint64_t>(seed)) {}

  // A hasher seeded at random once per run of the program.
  static Hasher seededForRun();

  void addWord(std::uint64_t word) {
    m_state = (m_state ^ word) * 0x9E3779B97F4A7C15ull;
    m_state ^= m_state >> 29;
  }
  void addByte(std::uint8_t byte) { addWord(byte); }
  void addBool(bool value) { addWord(value ? 1 : 0); }
  void addInt64(std::int64_t value) { addWord(static_cast<std::uint64_t>(value)); }
  void addCount(qsizetype count) { addWord(static_cast<std::uint64_t>(count)); }
  // The 64-bit pattern of the number, with -0 fed as +0 so that equal numbers hash alike.
  void addDouble(double value);
  void addString(QStringView text);
  void addUuid(const QUuid& uuid);
  void addDate(const QDateTime& date);
  // Presence mark, then the value when present.
  template <typename T, typename F>
  void addOptional(const std::optional<T>& value, F&& addValue) {
    addByte(value ? 1 : 0);
    if (value) addValue(*value);
  }

  std::size_t finalize() const;

 private:
  std::uint64_t m_state;
};

// The hash of a record that feeds itself through `void hash(Hasher&) const`; its qHash overload
// forwards here.
template <typename T>
std::size_t hashOf(const T& value, std::size_t seed = 0) {
  Hasher hasher(seed);
  value.hash(hasher);
  return hasher.finalize();
}

}  // namespace vorn
