#pragma once

#include "platform/image/Image.h"

#include <QImage>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// The frames an export's drawing threads drew last, each by the recipe of the picture it stacked, so that a frame
// whose recipe draws the same pixels as one of them is that frame again rather than drawn anew: a photograph held on
// screen for seconds is stacked, taken to the export's colours and packed for the encoder once, not for every frame
// that shows it (in a wide or HDR export, a float picture's change of primaries over every pixel). Two recipes draw
// the same pixels when they are the same steps over the same source pictures (SourceImageNode, by identity): crops,
// moves and scales, stacks and constant colours compared by their values; a pixel operation or any other step only
// by its identity. Shared by the drawing threads of one export (CompositionFrameSource), whose frames all carry
// one colour space and pixel format; any thread.
class RepeatedFrames {
 public:
  // The frame drawn lately from a recipe that draws what `stacked` draws; while another thread draws such a frame, the
  // one it draws, once it has. None when there is none: the caller then draws it and must hand it to keep() (a null
  // picture when it could not), which the threads asking for the same frame meanwhile wait for.
  std::optional<QImage> find(const Image& stacked);
  // Keeps `frame`, drawn from `stacked` after find() found none, among the last few.
  void keep(const Image& stacked, const QImage& frame);

  // Whether `a` and `b` draw the same pixels, by their recipes alone.
  static bool drawSamePixels(const Image& a, const Image& b);

 private:
  // A few, for the threads drawing frames side by side: each is a whole frame.
  static constexpr std::size_t kKept = 2;
  std::mutex m_mutex;
  std::condition_variable m_drawn;
  std::deque<std::pair<Image, QImage>> m_frames;
  // The recipes of the frames being drawn now.
  std::vector<Image> m_drawing;
};

}  // namespace vorn
