#include "storage/SideBySideJsonParse.h"

#include "storage/TopLevelJsonMembers.h"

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

// Containers are cut at most this many levels below the document's own object.
constexpr int kDeepestCut = 6;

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

bool isContainerAt(const QByteArray& text, qsizetype at) { return text[at] == '{' || text[at] == '['; }

// Names the parser would read as written: printable ASCII (escapes were refused by the skim already).
bool plainName(QByteArrayView name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

class Planner {
 public:
  Planner(const QByteArray& text, qsizetype partBytes) : m_text(text), m_partBytes(partBytes) {}

  std::vector<Node> nodes;
  std::vector<Run> runs;

  // Cuts the container that begins at `start` and ends by `end`, `depth` containers deep counting itself, into the
  // node `index`; `closedAt` receives the offset after it. False when it cannot be cut exactly (a part the skim does
  // not take, a repeated member name).
  bool plan(int index, qsizetype start, qsizetype end, int depth, qsizetype* closedAt) {
    const QByteArray slice = QByteArray::fromRawData(m_text.constData() + start, end - start);
    const bool isObject = m_text[start] == '{';
    nodes[static_cast<std::size_t>(index)].isObject = isObject;
    // Each piece: where it lies in the slice and, for a member, its name.
    struct Piece {
      qsizetype start;
      qsizetype valueStart;
      qsizetype end;
      QByteArrayView name;
    };
    std::vector<Piece> pieces;
    qsizetype closed = -1;
    if (isObject) {
      const std::optional<QList<TopLevelJsonMembers::Member>> members = TopLevelJsonMembers::skim(slice, &closed);
      if (!members) return false;
      std::vector<std::string_view> names;
      for (const TopLevelJsonMembers::Member& member : *members) {
        if (!plainName(member.name)) return false;
        pieces.push_back({member.nameStart, member.valueStart, member.valueEnd, member.name});
        names.emplace_back(member.name.data(), static_cast<std::size_t>(member.name.size()));
      }
      // A repeated name is left to the parser, which decides which of them counts.
      std::sort(names.begin(), names.end());
      if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
    } else {
      const std::optional<QList<TopLevelJsonMembers::Element>> elements =
          TopLevelJsonMembers::skimArray(slice, &closed);
      if (!elements) return false;
      for (const TopLevelJsonMembers::Element& element : *elements) {
        pieces.push_back({element.start, element.start, element.end, {}});
      }
    }
    *closedAt = start + closed;

    std::optional<Run> open;
    const auto closeRun = [&] {
      if (!open) return;
      nodes[static_cast<std::size_t>(index)].parts.push_back({QString(), -1, static_cast<int>(runs.size())});
      runs.push_back(*open);
      open.reset();
    };
    for (const Piece& piece : pieces) {
      const qsizetype valueStart = start + piece.valueStart;
      const qsizetype valueEnd = start + piece.end;
      if (valueEnd - valueStart > m_partBytes && depth < kDeepestCut && isContainerAt(m_text, valueStart)) {
        closeRun();
        const int child = static_cast<int>(nodes.size());
        nodes.emplace_back();
        nodes[static_cast<std::size_t>(index)].parts.push_back(
            {isObject ? QString::fromLatin1(piece.name) : QString(), child, -1});
        qsizetype childEnd = 0;
        if (!plan(child, valueStart, valueEnd, depth + 1, &childEnd) || childEnd != valueEnd) return false;
        continue;
      }
      if (!open) open = Run{start + piece.start, 0, depth, isObject, {}};
      open->end = valueEnd;
      if (open->end - open->start >= m_partBytes) closeRun();
    }
    closeRun();
    return true;
  }

 private:
  const QByteArray& m_text;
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
  qsizetype end = 0;
  if (!planner.plan(0, start, text.size(), 1, &end)) return std::nullopt;
  // Nothing but spaces after the object.
  for (qsizetype at = end; at < text.size(); ++at) {
    if (!isSpace(text[at])) return std::nullopt;
  }

  if (workers <= 0) workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, unsigned(kWorkers)));
  workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), planner.runs.size()));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> refused{false};
  const auto work = [&] {
    for (std::size_t run = next++; run < planner.runs.size() && !refused; run = next++) {
      if (!parseRun(text, planner.runs[run])) refused = true;
    }
  };
  {
    std::vector<std::future<void>> others;
    for (int worker = 1; worker < workers; ++worker) others.push_back(std::async(std::launch::async, work));
    work();
  }
  if (refused) return std::nullopt;
  return assemble(planner.nodes, planner.runs, 0).toObject();
}

}  // namespace vorn
