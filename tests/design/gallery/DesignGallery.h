#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vorn::DesignGallery {

// Runs `release` once every child `host` has now is gone. A widget announces its destruction before it deletes
// its children, so what those children use (a state they were built over) cannot go from `host`'s own signal.
void afterChildren(QWidget* host, std::function<void()> release);

// One picture of the gallery: a control in one state. `build` makes the control; `prepare` (optional) puts it in
// the state (sends it an enter event, holds it down). The control's objectName names the file.
struct Entry {
  QString control;
  QString state;
  std::function<QWidget*()> build;
  std::function<void(QWidget*)> prepare;
  bool showsApplication{};  // added by an application section (set by entries())
};

// Every entry, in a stable order: the sections sorted by their keys, each in the order it adds its entries.
const QList<Entry>& entries();

// Adds a section of entries. A gallery file registers its section at start-up with a file-level
//   const bool controlsRegistered = DesignGallery::addSection(QStringLiteral("20-controls"), &addControls);
// (the gallery is linked as object files, so every section file is part of the program). The key orders the
// sections; each key is used once. The flag is named after the section because the section files are compiled
// in batches, where file-local names must differ.
bool addSection(const QString& key, void (*add)(QList<Entry>& entries));

// Adds a section that shows the application's own views (appgallery/), registered as addSection does. Only the
// gallery program and the application gallery's tests (vorn_app_gallery_tests) link these sections, and those tests
// check their entries against references of their own.
bool addApplicationSection(const QString& key, void (*add)(QList<Entry>& entries));

struct Rendering {
  QString fileName;  // "<objectName>--<state>.png"
  QImage image;      // the control at `scale` device pixels per logical pixel, over the panel colour
  // What the control shows, as lines a reference file holds: its logical size, then one line per widget that would
  // be visible with a name or a text, "<objectName or ->: <texts>" in the order of the widget tree, then
  // "painted: <texts>", the texts its painting draws, as drawn (cut where the control cuts them). The widgets' texts
  // are what labels, buttons and fields hold and the accessible name and description (a painted control's title and
  // state). Texts drawn into an image first (a cached layer) are not among the painted ones.
  QStringList properties;
};

// Builds, prepares and renders one entry with QWidget::render. The control is not shown, so state changes settle
// at once instead of animating. Whatever the entry opened is closed before this returns: the control and every
// window or popup it showed, and what they left to be deleted later.
Rendering render(const Entry& entry, double scale);

}  // namespace vorn::DesignGallery
