/*
 * Compares recipes step by step as trees, and searches the finished frames with that comparison
 * under one mutex. A thread that finds neither a finished frame nor one in progress registers its
 * recipe in m_drawing and leaves with nothing; its later keep() removes that entry, stores the
 * frame and wakes the waiters. A find() that registered a recipe therefore needs a keep() with an
 * equal one, or threads asking for that picture wait on.
 */
#include "render/export/RepeatedFrames.h"

#include "platform/image/ClampToExtentNode.h"
#include "platform/image/ConstantColorNode.h"
#include "platform/image/CropImageNode.h"
#include "platform/image/SourceOverNode.h"
#include "platform/image/TransformImageNode.h"

#include <algorithm>

namespace vorn {

namespace {

bool sameNodes(const ImageNode* a, const ImageNode* b) {
  // Also ends the recursion for two null inputs, and spares walking a subtree both recipes share.
  if (a == b) return true;
  if (!a || !b || a->kind() != b->kind()) return false;
  switch (a->kind()) {
    case ImageNode::Kind::constantColor:
      return static_cast<const ConstantColorNode*>(a)->premultipliedRgba() ==
             static_cast<const ConstantColorNode*>(b)->premultipliedRgba();
    case ImageNode::Kind::transform: {
      const auto* x = static_cast<const TransformImageNode*>(a);
      const auto* y = static_cast<const TransformImageNode*>(b);
      return x->transform() == y->transform() && sameNodes(x->input().node().get(), y->input().node().get());
    }
    case ImageNode::Kind::crop: {
      const auto* x = static_cast<const CropImageNode*>(a);
      const auto* y = static_cast<const CropImageNode*>(b);
      return x->rect() == y->rect() && sameNodes(x->input().node().get(), y->input().node().get());
    }
    case ImageNode::Kind::clampToExtent:
      return sameNodes(static_cast<const ClampToExtentNode*>(a)->input().node().get(),
                       static_cast<const ClampToExtentNode*>(b)->input().node().get());
    case ImageNode::Kind::sourceOver: {
      const auto* x = static_cast<const SourceOverNode*>(a);
      const auto* y = static_cast<const SourceOverNode*>(b);
      return sameNodes(x->foreground().node().get(), y->foreground().node().get()) &&
             sameNodes(x->background().node().get(), y->background().node().get());
    }
    case ImageNode::Kind::source:
    case ImageNode::Kind::pixelOperation:
    case ImageNode::Kind::custom:
      // By identity alone: a source's pixels are its own, and an operation's or a kernel's function says nothing of
      // what it draws.
      return false;
  }
  return false;
}

}  // namespace

bool RepeatedFrames::drawSamePixels(const Image& a, const Image& b) {
  if (!a.node() || !b.node()) return false;
  return sameNodes(a.node().get(), b.node().get());
}

std::optional<QImage> RepeatedFrames::find(const Image& stacked) {
  if (!stacked.node()) return std::nullopt;
  std::unique_lock lock(m_mutex);
  // Both lists are searched again after each wake, which may be spurious or for another recipe.
  for (;;) {
    for (const auto& [recipe, frame] : m_frames) {
      if (drawSamePixels(recipe, stacked)) return frame;
    }
    const bool drawing = std::any_of(m_drawing.begin(), m_drawing.end(),
                                     [&](const Image& recipe) { return drawSamePixels(recipe, stacked); });
    if (!drawing) break;
    // Another thread draws it: its frame, once it is kept (or, should it not be, this thread draws it).
    m_drawn.wait(lock);
  }
  // Registered under the same lock as the search, so two threads cannot both take on one picture.
  m_drawing.push_back(stacked);
  return std::nullopt;
}

void RepeatedFrames::keep(const Image& stacked, const QImage& frame) {
  if (!stacked.node()) return;
  {
    std::lock_guard lock(m_mutex);
    const auto drawing = std::find_if(m_drawing.begin(), m_drawing.end(),
                                      [&](const Image& recipe) { return drawSamePixels(recipe, stacked); });
    // Removed for a null frame too: a waiter then finds no entry and takes the drawing over
    // itself.
    if (drawing != m_drawing.end()) m_drawing.erase(drawing);
    const bool kept = std::any_of(m_frames.begin(), m_frames.end(),
                                  [&](const auto& held) { return drawSamePixels(held.first, stacked); });
    if (!frame.isNull() && !kept) {
      // With two kept, a third picture drops the one stored first; a hit in find() does not renew
      // its place.
      m_frames.emplace_back(stacked, frame);
      while (m_frames.size() > kKept) m_frames.pop_front();
    }
  }
  // Wakes all, as waiters for different recipes share this one condition.
  m_drawn.notify_all();
}

}  // namespace vorn
