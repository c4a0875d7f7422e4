#pragma once

#include "gallery/DesignGallery.h"

#include <QSet>
#include <QString>

namespace vorn::DesignGallery {

// Where a set of entries' references are kept: `entries.txt`, what every entry shows (its size, named widgets and
// texts, the texts it paints), and PNG pictures of the states that matter. Both are rewritten from the entries when
// VORN_UPDATE_REFERENCE_IMAGES is set; a new reference picture joins by copying the entry's picture from
// `design_gallery --out DIR` (at scale 1) into the folder.
struct References {
  QString folder;
  // Entries that catch a passing phase, so what they show depends on the machine's speed: rendered and checked,
  // but their properties are not compared.
  QSet<QString> passingPhaseEntries;
  // Fewer pictures than this in the folder means it was not found or was emptied.
  qsizetype leastPictures = 1;
};

bool updatingReferences();

// Renders every entry and checks that it is named after its control and state, once; is sized, drawn at twice its
// logical size and not blank; shows what `references` say, and, where a reference picture exists, looks like it. A
// stale list or picture fails too. Adds the entries' file names to `names`. Stops at the first entry too small to
// check (a fatal failure).
void checkEntries(const QList<Entry>& entries, const References& references, QSet<QString>& names);

// Effects off for as long as it lives, as `design_gallery` renders: fades and state changes end the moment they
// start, so what an entry shows does not depend on how fast the machine reaches it.
struct SettledEffects {
  SettledEffects();
  ~SettledEffects();
  SettledEffects(const SettledEffects&) = delete;
  SettledEffects& operator=(const SettledEffects&) = delete;
};

}  // namespace vorn::DesignGallery
