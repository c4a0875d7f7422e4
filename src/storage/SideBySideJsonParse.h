#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace vorn {

// A large JSON document parsed in parts on several threads: the containers of its object that are large are cut
// into runs of their members or elements, each run is parsed by Qt's parser inside as many brackets as enclose it
// in the document (so nesting counts as in the whole), and the tree is put together from the parts. The tree equals
// the one QJsonDocument::fromJson gives for the same text. None when the text is not such a document or any part
// fails to parse: the caller then parses it whole, which also tells what is wrong with it in the usual words.
// `workers` bounds the threads (0: as many as the machine has, at most kWorkers); `partBytes` is the size parts are
// cut to and `smallestDocument` the size below which a text is left whole (tests use small ones).
struct SideBySideJsonParse {
  static constexpr qsizetype kSmallestDocument = 4 * 1024 * 1024;
  static constexpr qsizetype kLargestDocument = qsizetype(1) << 30;
  static constexpr qsizetype kPartBytes = 1024 * 1024;
  // The application's allocator keeps four arenas (configureAllocator): more threads than that wait on each other
  // to allocate the tree, and parse a 100 MB document no sooner.
  static constexpr int kWorkers = 4;

  static std::optional<QJsonObject> parse(const QByteArray& text, int workers = 0, qsizetype partBytes = kPartBytes,
                                          qsizetype smallestDocument = kSmallestDocument);
};

}  // namespace vorn
