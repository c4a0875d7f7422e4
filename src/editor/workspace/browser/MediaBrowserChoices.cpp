/*
 * Turns the media browser's tab, filter and sort choices into fixed strings, and decides which
 * media kinds a filter lets through. Each function depends on its arguments alone, so there is no
 * shared state and no call order. Raw values such as "canvasMedia" are kept apart from titles such
 * as "Canvas Media", so wording can change without touching identifiers. The two filterAdmits
 * overloads apply one rule to cards and to Library items and have to stay in step.
 */
#include "editor/workspace/browser/MediaBrowserChoices.h"

namespace vorn {

QString browserRawValue(EditorProjectBrowserTab tab) {
  return tab == EditorProjectBrowserTab::canvasMedia ? QStringLiteral("canvasMedia") : QStringLiteral("library");
}

// The last case breaks out to the final return, so a value outside the enumerators also answers
// "other". With no default label, a compiler can warn when a new filter has no case.
QString browserRawValue(EditorMediaKindFilter filter) {
  switch (filter) {
    case EditorMediaKindFilter::all:
      return QStringLiteral("all");
    case EditorMediaKindFilter::video:
      return QStringLiteral("video");
    case EditorMediaKindFilter::image:
      return QStringLiteral("image");
    case EditorMediaKindFilter::audio:
      return QStringLiteral("audio");
    case EditorMediaKindFilter::other:
      break;
  }
  return QStringLiteral("other");
}

// Everything but alphabetical answers "creationOrder", so a third mode would silently take that
// text here, in the segment title and in the help text.
QString browserRawValue(EditorRegionSortMode mode) {
  return mode == EditorRegionSortMode::alphabetical ? QStringLiteral("alphabetical") : QStringLiteral("creationOrder");
}

QString browserTabTitle(EditorProjectBrowserTab tab) {
  return tab == EditorProjectBrowserTab::canvasMedia ? QStringLiteral("Canvas Media") : QStringLiteral("Library");
}

QString browserTabSymbol(EditorProjectBrowserTab tab) {
  return tab == EditorProjectBrowserTab::canvasMedia ? QStringLiteral("square.grid.2x2")
                                                     : QStringLiteral("books.vertical");
}

QString browserSegmentTitle(EditorMediaKindFilter filter) {
  switch (filter) {
    case EditorMediaKindFilter::all:
      return QStringLiteral("All");
    case EditorMediaKindFilter::video:
      return QStringLiteral("Video");
    case EditorMediaKindFilter::image:
      return QStringLiteral("Image");
    case EditorMediaKindFilter::audio:
      return QStringLiteral("Audio");
    case EditorMediaKindFilter::other:
      break;
  }
  return QStringLiteral("Other");
}

QString browserSegmentTitle(EditorRegionSortMode mode) {
  return mode == EditorRegionSortMode::alphabetical ? QStringLiteral("A\u2013Z") : QStringLiteral("Created");
}

// These texts spell out the groupings of filterAdmits: music counts as audio, and text and notes
// share the last filter. Change them together.
QString browserLongTitle(EditorMediaKindFilter filter) {
  switch (filter) {
    case EditorMediaKindFilter::all:
      return QStringLiteral("All media");
    case EditorMediaKindFilter::video:
      return QStringLiteral("Videos");
    case EditorMediaKindFilter::image:
      return QStringLiteral("Images");
    case EditorMediaKindFilter::audio:
      return QStringLiteral("Audio and music");
    case EditorMediaKindFilter::other:
      break;
  }
  return QStringLiteral("Text and notes");
}

QString browserHelpText(EditorRegionSortMode mode) {
  return mode == EditorRegionSortMode::alphabetical
             ? QStringLiteral("Order regions by name, A to Z")
             : QStringLiteral("Order regions by when they were created, oldest first");
}

// A music card passes all and audio but not other; a sticky note passes all and other.
bool filterAdmits(EditorMediaKindFilter filter, CardKind kind) {
  switch (filter) {
    case EditorMediaKindFilter::all:
      return true;
    case EditorMediaKindFilter::video:
      return kind == CardKind::video;
    case EditorMediaKindFilter::image:
      return kind == CardKind::image;
    case EditorMediaKindFilter::audio:
      return kind == CardKind::audio || kind == CardKind::music;
    case EditorMediaKindFilter::other:
      return kind == CardKind::text || kind == CardKind::stickyNote;
  }
  // Reached only by a filter value outside the enumerators, which admits nothing, whereas the text
  // functions above fall back to "Other".
  return false;
}

// Same rule as for cards, except that other admits text alone.
bool filterAdmits(EditorMediaKindFilter filter, LibraryItem::Kind kind) {
  switch (filter) {
    case EditorMediaKindFilter::all:
      return true;
    case EditorMediaKindFilter::video:
      return kind == LibraryItem::Kind::video;
    case EditorMediaKindFilter::image:
      return kind == LibraryItem::Kind::image;
    case EditorMediaKindFilter::audio:
      return kind == LibraryItem::Kind::audio || kind == LibraryItem::Kind::music;
    case EditorMediaKindFilter::other:
      return kind == LibraryItem::Kind::text;
  }
  return false;
}

}  // namespace vorn
