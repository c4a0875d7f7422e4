#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace vorn {

// What one saver of a project keeps of the project.json it wrote last, so that the next save writes again only the
// runs of clips that changed since: each run of a track's clips with its text, LZ4-compressed (a few megabytes for a
// document of tens), and the clip list it came from, which the saver holds anyway. The document written is the very
// text a save without it writes; a run taken from the memo stays packed until the thread writing the file unpacks it.
//
// One writing at a time: a save takes it with tryBegin and ends with finish (the encoding went through to its end)
// or abandon; what the last finished writing kept is what the next one takes from.
class DocumentTextMemo final : public JsonRunTextMemo {
 public:
  explicit DocumentTextMemo(const JsonTextStyle& style);

  // False, with nothing begun, while another writing uses the memo.
  bool tryBegin();
  // The same for the fill after an open, which makes the opened document's text and writes nothing.
  bool tryBeginFill();
  // For a save: begins once a fill under way has ended, rather than writing without the memo beside it (the whole
  // document encoded again costs more than what the fill still has to do, and the save then writes again only what
  // changed). False, with nothing begun, while another save uses the memo.
  bool beginAfterFill();
  // How many saves wait in beginAfterFill() now.
  int waitingCount() const;
  void finish();
  void abandon();

  // How many runs the last finished writing kept, and how many of them it took from the writing before.
  qsizetype keptRunCount() const;
  qsizetype takenRunCount() const;
  // The bytes the kept text takes, compressed.
  qsizetype keptTextBytes() const;

  const JsonTextStyle& style() const override { return m_style; }
  std::vector<const Run*> keptRuns(std::size_t key) const override;
  void keep(std::size_t key, Run run, std::string_view text) override;
  void keepAgain(std::size_t key, Run run, const Run& same) override;

 private:
  using Runs = std::unordered_multimap<std::size_t, Run>;
  JsonTextStyle m_style;
  mutable std::mutex m_writingMutex;
  std::condition_variable m_writingEnded;
  bool m_writing = false;
  bool m_filling = false;  // the writing under way is a fill
  int m_waiting = 0;
  // Read without the lock while a writing goes on: only finish and abandon change it, after the encoding.
  Runs m_kept;
  qsizetype m_keptTaken = 0;
  mutable std::mutex m_nextMutex;
  Runs m_next;
  qsizetype m_nextTaken = 0;
};

}  // namespace vorn
