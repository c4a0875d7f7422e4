#include "storage/SideBySideJsonParse.h"

#include "storage/JsonSkimmer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <atomic>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn {

namespace {

// Containers are cut at most this many containers deep, the document's own object counted (a project's clips lie
// in the fifth: the object, its timeline, the tracks, a track, its clips).
constexpr int kDeepestCut = 5;

// A run of consecutive members (of an object) or elements (of an array), from the first one's first character to
// the last one's last, inside `depth` containers in the document.
struct Run {
  qsizetype start = 0;
  qsizetype end = 0;
  int depth = 1;
  bool ofObject = false;
  QJsonValue parsed;  // the object or array of the run alone
};

// A container that was cut: its parts in text order, each a run or a member or element cut further.
struct Part {
  QString name;  // of a member cut further
  int node = -1;
  int run = -1;
};
struct Node {
  bool isObject = false;
  std::vector<Part> parts;
};

// Names the parser would read as written: printable ASCII (escapes were refused by the skim already).
bool plainName(QByteArrayView name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

class Planner {
 public:
  Planner(const QByteArray& text, qsizetype partBytes) : m_text(text), m_at(text), m_partBytes(partBytes) {}

  std::vector<Node> nodes;
  std::vector<Run> runs;

  // Cuts the container that begins at `start` into the node `index`, in one pass over the text: the containers in
  // it that are large are cut as they are met, the others become part of runs. `depth` counts the containers it is
  // in, itself included. Returns the offset after the container, or none when it cannot be cut exactly (a part the
  // skim does not take, a member name the parser could read otherwise, a repeated one).
  std::optional<qsizetype> plan(int index, qsizetype start, int depth) {
    m_at.seek(start);
    const bool isObject = m_at.peek() == '{';
    nodes[static_cast<std::size_t>(index)].isObject = isObject;
    const char close = isObject ? '}' : ']';
    m_at.take(isObject ? '{' : '[');
    m_at.space();
    std::vector<std::string_view> names;
    std::optional<Run> open;
    const auto closeRun = [&] {
      if (!open) return;
      nodes[static_cast<std::size_t>(index)].parts.push_back({QString(), -1, static_cast<int>(runs.size())});
      runs.push_back(*open);
      open.reset();
    };
    if (!m_at.take(close)) {
      while (true) {
        const qsizetype pieceStart = m_at.offset();
        QByteArrayView name;
        if (isObject) {
          bool escaped = false;
          if (!m_at.string(&escaped) || escaped) return std::nullopt;
          name = QByteArrayView(m_text.constData() + pieceStart + 1, m_at.offset() - pieceStart - 2);
          if (!plainName(name)) return std::nullopt;
          names.emplace_back(name.data(), static_cast<std::size_t>(name.size()));
          m_at.space();
          if (!m_at.take(':')) return std::nullopt;
          m_at.space();
        }
        const qsizetype valueStart = m_at.offset();
        const Cut cut = cutValue(index, depth, isObject, name, valueStart, closeRun);
        if (cut != Cut::cut) {
          // Taken whole into the run; a value that could not be cut is stepped over again.
          if (cut == Cut::refused) {
            m_at.seek(valueStart);
            if (!m_at.value()) return std::nullopt;
          }
          if (!open) open = Run{pieceStart, 0, depth, isObject, {}};
          open->end = m_at.offset();
          if (open->end - open->start >= m_partBytes) closeRun();
        }
        m_at.space();
        if (m_at.take(close)) break;
        if (!m_at.take(',')) return std::nullopt;
        m_at.space();
      }
    }
    closeRun();
    // A repeated name is left to the parser, which decides which of them counts.
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return std::nullopt;
    return m_at.offset();
  }

 private:
  enum class Cut {
    cut,      // into a node of its own, the cursor after it
    small,    // stepped over, the cursor after it: it goes into a run
    refused,  // a value that is no container, too deep or that cannot be cut exactly: the cursor is anywhere
  };
  // Cuts the value at `valueStart` into a node of its own when it is a large container that can be cut. Of one that
  // is not cut, nothing planned stays.
  template <typename CloseRun>
  Cut cutValue(int index, int depth, bool inObject, QByteArrayView name, qsizetype valueStart,
               const CloseRun& closeRun) {
    const char first = m_at.peek();
    if (depth >= kDeepestCut || (first != '{' && first != '[')) return Cut::refused;
    const std::size_t nodesBefore = nodes.size();
    const std::size_t runsBefore = runs.size();
    const int child = static_cast<int>(nodes.size());
    nodes.emplace_back();
    const std::optional<qsizetype> end = plan(child, valueStart, depth + 1);
    if (!end || *end - valueStart <= m_partBytes) {
      nodes.resize(nodesBefore);
      runs.resize(runsBefore);
      if (!end) return Cut::refused;
      m_at.seek(*end);
      return Cut::small;
    }
    m_at.seek(*end);
    closeRun();
    nodes[static_cast<std::size_t>(index)].parts.push_back(
        {inObject ? QString::fromLatin1(name) : QString(), child, -1});
    return Cut::cut;
  }

  const QByteArray& m_text;
  JsonSkimmer m_at;
  qsizetype m_partBytes;
};

// Parses one run inside as many brackets as enclose it in the document; false when the parser refuses it.
bool parseRun(const QByteArray& text, Run& run) {
  const int outer = run.depth - 1;
  QByteArray wrapped;
  wrapped.reserve(run.end - run.start + 2 * outer + 2);
  wrapped.append(outer, '[');
  wrapped.append(run.ofObject ? '{' : '[');
  wrapped.append(text.constData() + run.start, run.end - run.start);
  wrapped.append(run.ofObject ? '}' : ']');
  wrapped.append(outer, ']');
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
  if (error.error != QJsonParseError::NoError) return false;
  QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
  for (int level = 0; level < outer; ++level) value = value.toArray().at(0);
  if (run.ofObject ? !value.isObject() : !value.isArray()) return false;
  run.parsed = std::move(value);
  return true;
}

QJsonValue assemble(const std::vector<Node>& nodes, const std::vector<Run>& runs, int index) {
  const Node& node = nodes[static_cast<std::size_t>(index)];
  if (node.isObject) {
    QJsonObject object;
    for (const Part& part : node.parts) {
      if (part.node >= 0) {
        object.insert(part.name, assemble(nodes, runs, part.node));
        continue;
      }
      const QJsonObject members = runs[static_cast<std::size_t>(part.run)].parsed.toObject();
      for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
        object.insert(member.key(), member.value());
      }
    }
    return object;
  }
  QJsonArray array;
  for (const Part& part : node.parts) {
    if (part.node >= 0) {
      array.append(assemble(nodes, runs, part.node));
      continue;
    }
    const QJsonArray elements = runs[static_cast<std::size_t>(part.run)].parsed.toArray();
    for (const QJsonValue& element : elements) array.append(element);
  }
  return array;
}

}  // namespace

std::optional<QJsonObject> SideBySideJsonParse::parse(const QByteArray& text, int workers, qsizetype partBytes,
                                                      qsizetype smallestDocument) {
  if (text.size() < smallestDocument || text.size() > kLargestDocument || partBytes <= 0) return std::nullopt;
  qsizetype start = 0;
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (start < text.size() && isSpace(text[start])) ++start;
  if (start == text.size() || text[start] != '{') return std::nullopt;
  Planner planner(text, partBytes);
  planner.nodes.emplace_back();
  const std::optional<qsizetype> end = planner.plan(0, start, 1);
  if (!end) return std::nullopt;
  // Nothing but spaces after the object.
  for (qsizetype at = *end; at < text.size(); ++at) {
    if (!isSpace(text[at])) return std::nullopt;
  }

  if (workers <= 0) workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, unsigned(kWorkers)));
  workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), planner.runs.size()));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> refused{false};
  const auto work = [&] {
    for (std::size_t run = next++; run < planner.runs.size() && !refused; run = next++) {
      // A part that fails in any way (memory running out among them) leaves the text to the whole parse.
      try {
        if (!parseRun(text, planner.runs[run])) refused = true;
      } catch (...) {
        refused = true;
      }
    }
  };
  {
    std::vector<std::future<void>> others;
    for (int worker = 1; worker < workers; ++worker) {
      // With fewer threads than asked for, this one parses what they leave.
      try {
        others.push_back(std::async(std::launch::async, work));
      } catch (...) {
        break;
      }
    }
    work();
  }
  if (refused) return std::nullopt;
  return assemble(planner.nodes, planner.runs, 0).toObject();
}

}  // namespace vorn
