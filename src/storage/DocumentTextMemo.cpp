#include "storage/DocumentTextMemo.h"

#include <lz4.h>

#include <limits>

namespace vorn {

namespace {

// Indented JSON compresses several times over even at a fast setting; a save compresses only the runs it wrote.
constexpr int kAcceleration = 2;

}  // namespace

DocumentTextMemo::DocumentTextMemo(const JsonTextStyle& style) : m_style(style) {}

bool DocumentTextMemo::tryBegin() {
  std::lock_guard guard(m_writingMutex);
  if (m_writing) return false;
  m_writing = true;
  std::lock_guard next(m_nextMutex);
  m_next.clear();
  m_nextTaken = 0;
  return true;
}

void DocumentTextMemo::finish() {
  std::lock_guard guard(m_writingMutex);
  std::lock_guard next(m_nextMutex);
  m_kept = std::move(m_next);
  m_keptTaken = m_nextTaken;
  m_next = Runs();
  m_nextTaken = 0;
  m_writing = false;
}

void DocumentTextMemo::abandon() {
  std::lock_guard guard(m_writingMutex);
  std::lock_guard next(m_nextMutex);
  m_next = Runs();
  m_nextTaken = 0;
  m_writing = false;
}

qsizetype DocumentTextMemo::keptRunCount() const { return static_cast<qsizetype>(m_kept.size()); }

qsizetype DocumentTextMemo::takenRunCount() const { return m_keptTaken; }

qsizetype DocumentTextMemo::keptTextBytes() const {
  qsizetype bytes = 0;
  for (const auto& [key, run] : m_kept) {
    if (const auto* packed = static_cast<const QByteArray*>(run.text.get())) bytes += packed->size();
  }
  return bytes;
}

std::vector<const JsonRunTextMemo::Run*> DocumentTextMemo::keptRuns(std::size_t key) const {
  std::vector<const Run*> runs;
  const auto [from, to] = m_kept.equal_range(key);
  for (auto it = from; it != to; ++it) runs.push_back(&it->second);
  return runs;
}

std::optional<std::string> DocumentTextMemo::textOf(const Run& run) const {
  const auto* packed = static_cast<const QByteArray*>(run.text.get());
  if (!packed || run.textSize < 0 || run.textSize > std::numeric_limits<int>::max()) return std::nullopt;
  std::string text(static_cast<std::size_t>(run.textSize), '\0');
  const int produced = LZ4_decompress_safe(packed->constData(), text.data(), static_cast<int>(packed->size()),
                                           static_cast<int>(run.textSize));
  if (produced != run.textSize) return std::nullopt;
  return text;
}

void DocumentTextMemo::keep(std::size_t key, Run run, std::string_view text) {
  // A run too long to compress in one go is not kept: it is written again next time.
  if (text.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return;
  const int size = static_cast<int>(text.size());
  QByteArray packed(LZ4_compressBound(size), Qt::Uninitialized);
  const int written = LZ4_compress_fast(text.data(), packed.data(), size, static_cast<int>(packed.size()), kAcceleration);
  if (written <= 0) return;
  packed.truncate(written);
  packed.squeeze();
  run.text = std::make_shared<const QByteArray>(std::move(packed));
  run.textSize = size;
  std::lock_guard guard(m_nextMutex);
  m_next.emplace(key, std::move(run));
}

void DocumentTextMemo::keepAgain(std::size_t key, Run run, const Run& same) {
  run.text = same.text;
  run.textSize = same.textSize;
  std::lock_guard guard(m_nextMutex);
  m_next.emplace(key, std::move(run));
  ++m_nextTaken;
}

}  // namespace vorn
