#pragma once

#include <QString>

namespace vorn {

// How a timecode lays out the frame a time falls in.
enum class TimecodeLayout {
  hoursMinutesSecondsFrames,  // "01:02:05:15": the transport, the playhead and the ruler
  minutesSecondsFrames,       // "62:05:15", minutes not wrapped into hours: the inspector's durations
  minutesSecondsDotFrames,    // "62:05.15": the frame export's name
  minutesSeconds,             // "62:05": the still export's summary
};

// The one timecode every view writes of a time: the frame of a grid of `fps` frames a second that `seconds` falls in
// (frameIndexAt, so a time a hair under a frame's start, such as 24 steps of 1/24 s summed in doubles, names that
// frame), counted as whole seconds of round(fps) frames (so 23.976 and 29.97 count 24 and 30 frames to the second,
// as non-drop timecode does) and the frame within the second. A negative or not-a-number time reads as 0, as does an
// infinite one in every layout but the transport's, which writes "--:--:--:--" for a time past the last frame
// (2^53); a rate that is not a finite number of at least one frame a second writes the time at 30. Any thread.
QString frameTimecode(double seconds, double fps, TimecodeLayout layout);

}  // namespace vorn
