#include "platform/CanvasDisplayTick.h"

#include "platform/DisplayLink.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorn {

CanvasDisplayTick::CanvasDisplayTick() { assertMainThread(); }

// The link is owned here, so releasing the tick ends its refreshes: the old onTick is never called
// again.
CanvasDisplayTick::~CanvasDisplayTick() = default;

void CanvasDisplayTick::start() {
  assertMainThread();
  if (m_link) return;
  QScreen* screen =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return;
  m_link = std::make_unique<DisplayLink>(
      DisplayLink::Delivery::mainThread, [this](double, double) { refresh(); }, screen);
}

void CanvasDisplayTick::stop() {
  assertMainThread();
  m_link.reset();
}

void CanvasDisplayTick::refresh() {
  assertMainThread();
  if (onTick) onTick();
}

}  // namespace vorn
