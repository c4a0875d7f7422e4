#pragma once

#include "model/Asset.h"
#include "model/Timeline.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// What draws the picture at one time of a project document's timeline, read from the document's text without
// decoding the rest of it: the clips there and the files they draw from, as decoding the whole document would give
// them. Decoding a large project takes a good part of a second; this takes a small share of that, so that the
// program monitor can show the project's first picture while the rest is decoded. The projects library reads it
// from the text it opens; the editor hands it to the program monitor's player.
struct OpeningTimeline {
  // Documents below this size are decoded about as soon: none is read from them.
  static constexpr qsizetype kSmallestDocument = 4 * 1024 * 1024;

  // Every track of the timeline, with only the clips that cover some of the frame at `seconds` (a frame either
  // side), the transitions of the track and the clips on the other side of those touching them; the settings as
  // decoding the whole project gives them.
  Timeline timeline;
  // The assets those clips draw from, their locations made live for the bundle.
  QList<Asset> assets;
  double seconds = 0;
  // Whether the whole timeline holds a clip.
  bool holdsClips = false;
  // Whether the bundle's listing links it to a cloud project (whose copy an opening may pull in its place).
  bool cloudLinked = false;

  // None when the text is not a document this can read so and be sure of giving what decoding it whole gives:
  // anything not laid out as plain JSON objects and arrays where it looks, a version this build does not read,
  // clips whose times or ids decoding would change (repeated ids, clips that overlap on a track, times no clip may
  // have), an asset id given to two assets, or a part that fails to decode. Blocks; run it off the main thread.
  friend bool operator==(const OpeningTimeline&, const OpeningTimeline&) = default;

  // `smallestDocument`: the size below which none is read (tests read small ones).
  static std::optional<OpeningTimeline> read(const QByteArray& text, const QString& bundlePath, double seconds = 0,
                                             qsizetype smallestDocument = kSmallestDocument);
};

}  // namespace vorn
