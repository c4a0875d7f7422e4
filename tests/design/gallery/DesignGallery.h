#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace vorn::DesignGallery {

// One picture of the gallery: a control in one state. `build` makes the control; `prepare` (optional) puts it in
// the state (sends it an enter event, holds it down). The control's objectName names the file.
struct Entry {
  QString control;
  QString state;
  std::function<QWidget*()> build;
  std::function<void(QWidget*)> prepare;
};

// Every entry, in a stable order. Later controls add theirs here.
const QList<Entry>& entries();

struct Rendering {
  QString fileName;  // "<objectName>--<state>.png"
  QImage image;      // the control at `scale` device pixels per logical pixel, over the panel colour
};

// Builds, prepares and renders one entry with QWidget::render. The control is not shown, so state changes settle
// at once instead of animating.
Rendering render(const Entry& entry, double scale);

}  // namespace vorn::DesignGallery
