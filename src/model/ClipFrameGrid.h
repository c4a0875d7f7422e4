#pragma once

#include "model/Clip.h"
#include "model/Timeline.h"

namespace vorn::EditOperations {

// A clip the editor makes (a caption block, a voice-over take, a placed library item or card, a text,
// a pasted copy) put on the timeline's frame grid, so that every time it stores names a frame and no
// path reads its edges a frame apart. Stored clips are never passed through it.
//
// The start moves to the nearest frame start, or for captions to the frame start at or before the
// first word, whose times inside the block move with it so that every word stays where it was heard.
// The end moves to the nearest frame start, but never past the media the clip plays: a media clip
// ends on a frame start at or before its end and grows no longer than it was. A clip keeps at least
// one frame, its length is a whole number of frames, and its source range follows its new length at
// the clip's own rate.
Clip clipOnFrameGrid(const Clip& clip, FrameRate frameRate);

// No edit leaves a clip shorter than one frame of the timeline's rate: every frame starts somewhere in a clip that
// lasts a frame, so every clip shows on at least one frame. True for a length a hair under a frame too.
bool isShorterThanOneFrame(double duration, FrameRate frameRate);
// The length of one frame of the rate, in seconds.
double oneFrame(FrameRate frameRate);
// A clip placed at the times it was given (an agent's), lengthened to one frame when it is shorter, its source
// following at the clip's own rate.
Clip clipHeldToOneFrame(const Clip& clip, FrameRate frameRate);

}  // namespace vorn::EditOperations
