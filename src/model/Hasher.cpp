/*
 * Reduces typed values to 64-bit words that are mixed into one running state, so the order of the
 * calls matters. finalize scrambles a copy of the state and leaves the hasher usable.
 */
#include "model/Hasher.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <cstring>

namespace vorn {

Hasher Hasher::seededForRun() {
  // A function-local static is initialised once, even when several threads call first.
  static const std::size_t seed = static_cast<std::size_t>(QRandomGenerator::system()->generate64());
  return Hasher(seed);
}

void Hasher::addDouble(double value) {
  if (value == 0.0) value = 0.0;  // folds -0 to +0
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  addWord(bits);
}

void Hasher::addString(QStringView text) {
  // The length goes in beside the text's hash as a second distinguishing word.
  addWord(static_cast<std::uint64_t>(text.size()));
  addWord(static_cast<std::uint64_t>(qHash(text, 0)));
}

void Hasher::addUuid(const QUuid& uuid) {
  std::uint64_t low = 0;
  std::memcpy(&low, uuid.data4, 8);
  addWord((static_cast<std::uint64_t>(uuid.data1) << 32) | (static_cast<std::uint64_t>(uuid.data2) << 16) | uuid.data3);
  addWord(low);
}

void Hasher::addDate(const QDateTime& date) {
  // Invalid dates feed only the 0 mark, so they hash alike.
  addByte(date.isValid() ? 1 : 0);
  if (date.isValid()) addInt64(date.toMSecsSinceEpoch());
}

std::size_t Hasher::finalize() const {
  std::uint64_t h = m_state;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB93FE1A85EC9ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace vorn
