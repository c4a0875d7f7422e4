#pragma once

#include "editor/EditorStateFixture.h"
#include "support/TestUuid.h"

#include <QCoreApplication>

namespace vorn::test {

// An open editor over a small project for the inspector pane's tests: two video cards, one video track holding two
// clips that meet at 4 s with two transitions on that cut (a cross dissolve, then a wipe), and a modifier on the
// first clip.
class InspectorPaneFixture : public EditorStateFixture {
 protected:
  static constexpr int kSecondCardID = 11;
  static constexpr int kSecondClipID = 21;
  static constexpr int kModifierID = 50;

  QUuid cardA() const { return uuid(kCardID); }
  QUuid cardB() const { return uuid(kSecondCardID); }
  QUuid clipA() const { return uuid(kClipID); }
  QUuid clipB() const { return uuid(kSecondClipID); }
  QUuid trackID() const { return uuid(kTrackID); }
  QUuid modifierID() const { return uuid(kModifierID); }

  Project paneProject() const {
    Project project = sampleProject();
    CanvasCard second = project.canvas.cards.first();
    second.id = cardB();
    second.label = QStringLiteral("Second card");
    second.worldPosition = {600, 0};
    project.canvas.cards.append(second);
    Track& track = project.timeline.tracks.first();
    Clip& first = track.clips.first();
    first.mediaKind = CardKind::video;
    Modifier modifier;
    modifier.id = modifierID();
    modifier.kindID = Clip::kOpacityKindID;
    first.modifiers.append(modifier);
    Clip next = first;
    next.id = clipB();
    next.name = QStringLiteral("Second");
    next.startTime = 4;
    next.modifiers.clear();
    track.clips.append(next);
    for (TimelineTransitionKind kind : {TimelineTransitionKind::crossDissolve, TimelineTransitionKind::wipe}) {
      TimelineTransition transition;
      transition.id = QUuid::createUuid();
      transition.fromClipID = clipA();
      transition.toClipID = clipB();
      transition.kind = kind;
      transition.duration = 1;
      track.transitions.append(transition);
    }
    return project;
  }

  EditorState& openPaneEditor() {
    const Project project = paneProject();
    writeBundle(project);
    return openEditor(project);
  }

  TimelineTransitionEditSelection editedCut(double time = 4) const {
    return TimelineTransitionEditSelection{trackID(), clipA(), clipB(), time};
  }

  // Runs the refresh the pane scheduled for the changes so far.
  static void settle() { QCoreApplication::sendPostedEvents(); }
};

}  // namespace vorn::test
