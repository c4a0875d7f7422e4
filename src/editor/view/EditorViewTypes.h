#pragma once

#include "editor/EditorGenerationGate.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace vorn {

// How the editor's elements enter when a project opens from the project list: not at all (`none`), or in
// stages, currently shown or hidden. The root view decides it; the editor view and its elements read it.
struct EditorEntryTransition {
  enum class Kind : unsigned char { none, staged };
  Kind kind = Kind::none;
  bool isVisible = true;

  static EditorEntryTransition none() { return {}; }
  static EditorEntryTransition staged(bool visible) { return {Kind::staged, visible}; }
  bool isStaged() const { return kind == Kind::staged; }
  friend bool operator==(const EditorEntryTransition& a, const EditorEntryTransition& b) {
    return a.kind == b.kind && (a.kind == Kind::none || a.isVisible == b.isVisible);
  }
};

// The editor's elements in their reveal order; the value is the step of each.
enum class EditorEntryElement { header = 0, timeline = 1, inspector = 2, toolbar = 3, canvas = 4 };

// A card panel of the right side panel.
struct EditorRightPanelCardID {
  enum class Kind { inspector, transition, generation };
  Kind kind = Kind::inspector;
  QString transitionKey;  // transition only
  QUuid draftID;          // generation only

  static EditorRightPanelCardID inspector() { return {}; }
  static EditorRightPanelCardID transition(const QString& key) { return {Kind::transition, key, {}}; }
  static EditorRightPanelCardID generation(const QUuid& id) { return {Kind::generation, {}, id}; }
  friend bool operator==(const EditorRightPanelCardID&, const EditorRightPanelCardID&) = default;
};

// What the right side panel shows.
struct EditorRightSidePanelTarget {
  enum class Kind { library, recorder, panel };
  Kind kind = Kind::library;
  EditorRightPanelCardID card;  // panel only

  static EditorRightSidePanelTarget library() { return {}; }
  static EditorRightSidePanelTarget recorder() { return {Kind::recorder, {}}; }
  static EditorRightSidePanelTarget panel(const EditorRightPanelCardID& card) { return {Kind::panel, card}; }
  friend bool operator==(const EditorRightSidePanelTarget& a, const EditorRightSidePanelTarget& b) {
    return a.kind == b.kind && (a.kind != Kind::panel || a.card == b.card);
  }
};

// How the right side panel leaves: sliding out, or shrinking in place while another replaces it.
enum class EditorRightSidePanelExitMode { slide, replacement };

// The ease-out lengths the editor's views animate with, from the effects intensity: the standard one
// (0.22 s scaled) and the faster one (0.15 s scaled), never below 0.05 s while effects run and
// 0.0001 s when they are off.
double editorMotionSeconds(double effectsIntensity);
double editorFastMotionSeconds(double effectsIntensity);

}  // namespace vorn
