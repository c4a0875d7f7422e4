/*
 * Collects the runs of the writing under way in m_next, packed with LZ4, while those of the last
 * finished writing stay readable in m_kept. A begin call claims the memo and empties m_next; keep
 * and keepAgain then add runs, and finish makes m_next the new m_kept, whereas abandon drops it
 * and leaves m_kept as it was. Where both mutexes are needed, m_writingMutex is taken first, so
 * the methods cannot deadlock on them.
 */
#include "storage/DocumentTextMemo.h"

#include <lz4.h>

#include <stdexcept>

namespace vorn {

namespace {

// Indented JSON compresses several times over even at a fast setting; a save compresses only the runs it wrote.
constexpr int kAcceleration = 2;

// A run's text as LZ4 packed it, unpacked by whoever reads the document.
class PackedRunText final : public JsonPackedText {
 public:
  PackedRunText(QByteArray packed, int size) : m_packed(std::move(packed)), m_size(size) {}
  std::size_t size() const override { return static_cast<std::size_t>(m_size); }
  void unpackInto(char* out) const override {
    const int produced = LZ4_decompress_safe(m_packed.constData(), out, static_cast<int>(m_packed.size()), m_size);
    // LZ4 returns a negative number for malformed input, so this one comparison catches that as
    // well as text of the wrong length.
    if (produced != m_size) throw std::runtime_error("The kept text of a project document could not be unpacked.");
  }
  qsizetype packedBytes() const { return m_packed.size(); }

 private:
  QByteArray m_packed;
  int m_size = 0;
};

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

bool DocumentTextMemo::tryBeginFill() {
  std::lock_guard guard(m_writingMutex);
  if (m_writing) return false;
  m_writing = m_filling = true;
  std::lock_guard next(m_nextMutex);
  m_next.clear();
  m_nextTaken = 0;
  return true;
}

bool DocumentTextMemo::beginAfterFill() {
  std::unique_lock guard(m_writingMutex);
  ++m_waiting;
  // A save that gets in first also ends the wait: of two saves waiting for a fill, one sets
  // m_writing with m_filling false, and the other wakes and returns false.
  m_writingEnded.wait(guard, [this] { return !m_writing || !m_filling; });
  --m_waiting;
  if (m_writing) return false;
  m_writing = true;
  std::lock_guard next(m_nextMutex);
  m_next.clear();
  m_nextTaken = 0;
  return true;
}

int DocumentTextMemo::waitingCount() const {
  std::lock_guard guard(m_writingMutex);
  return m_waiting;
}

void DocumentTextMemo::finish() {
  {
    std::lock_guard guard(m_writingMutex);
    std::lock_guard next(m_nextMutex);
    m_kept = std::move(m_next);
    m_keptTaken = m_nextTaken;
    m_next = Runs();
    m_nextTaken = 0;
    m_writing = m_filling = false;
  }
  m_writingEnded.notify_all();
}

void DocumentTextMemo::abandon() {
  {
    std::lock_guard guard(m_writingMutex);
    std::lock_guard next(m_nextMutex);
    m_next = Runs();
    m_nextTaken = 0;
    m_writing = m_filling = false;
  }
  m_writingEnded.notify_all();
}

qsizetype DocumentTextMemo::keptRunCount() const { return static_cast<qsizetype>(m_kept.size()); }

qsizetype DocumentTextMemo::takenRunCount() const { return m_keptTaken; }

qsizetype DocumentTextMemo::keptTextBytes() const {
  qsizetype bytes = 0;
  for (const auto& [key, run] : m_kept) {
    // The cast relies on keep making each text a PackedRunText and on keepAgain being given a run
    // that came from this memo.
    if (const auto* packed = static_cast<const PackedRunText*>(run.text.get())) bytes += packed->packedBytes();
  }
  return bytes;
}

// The pointers lead into m_kept and hold until finish replaces it; several runs may share a key.
std::vector<const JsonRunTextMemo::Run*> DocumentTextMemo::keptRuns(std::size_t key) const {
  std::vector<const Run*> runs;
  const auto [from, to] = m_kept.equal_range(key);
  for (auto it = from; it != to; ++it) runs.push_back(&it->second);
  return runs;
}

void DocumentTextMemo::keep(std::size_t key, Run run, std::string_view text) {
  // A run too long to compress in one go is not kept: it is written again next time.
  if (text.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return;
  const int size = static_cast<int>(text.size());
  // The bound is the worst case, slightly more than the text itself (1,003,937 bytes for
  // 1,000,000), so squeeze gives the unused room back.
  QByteArray packed(LZ4_compressBound(size), Qt::Uninitialized);
  const int written = LZ4_compress_fast(text.data(), packed.data(), size, static_cast<int>(packed.size()), kAcceleration);
  if (written <= 0) return;
  packed.truncate(written);
  packed.squeeze();
  run.text = std::make_shared<const PackedRunText>(std::move(packed), size);
  std::lock_guard guard(m_nextMutex);
  m_next.emplace(key, std::move(run));
}

void DocumentTextMemo::keepAgain(std::size_t key, Run run, const Run& same) {
  // Sharing the packed text avoids compressing it again and keeps it alive once finish drops the
  // old m_kept.
  run.text = same.text;
  std::lock_guard guard(m_nextMutex);
  m_next.emplace(key, std::move(run));
  ++m_nextTaken;
}

}  // namespace vorn
