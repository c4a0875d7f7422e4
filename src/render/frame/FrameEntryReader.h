#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <optional>

namespace vorn {

// A cursor over the bytes of a frame cache entry. Each read gives nothing, and leaves the offset
// where it was, when fewer bytes remain than it needs, so a truncated file is never read past.
class FrameEntryReader {
 public:
  explicit FrameEntryReader(const QByteArray& bytes) : m_bytes(bytes) {}

  qsizetype offset() const { return m_offset; }
  qsizetype remaining() const { return m_bytes.size() - m_offset; }

  std::optional<QByteArray> readBytes(std::int64_t count) {
    if (count < 0 || count > remaining()) return std::nullopt;
    QByteArray out = m_bytes.mid(m_offset, qsizetype(count));
    m_offset += qsizetype(count);
    return out;
  }
  std::optional<std::uint32_t> readUInt32() { return readLittle<std::uint32_t>(); }
  std::optional<std::uint64_t> readUInt64() { return readLittle<std::uint64_t>(); }

 private:
  template <typename T>
  std::optional<T> readLittle() {
    if (remaining() < qsizetype(sizeof(T))) return std::nullopt;
    const T value = qFromLittleEndian<T>(m_bytes.constData() + m_offset);
    m_offset += qsizetype(sizeof(T));
    return value;
  }

  const QByteArray& m_bytes;
  qsizetype m_offset = 0;
};

}  // namespace vorn
