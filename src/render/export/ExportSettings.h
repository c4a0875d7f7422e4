#pragma once

#include "render/export/ExportOptions.h"

#include <cstdint>
#include <optional>

namespace vorn {

// How an export is carried out for a set of options: which path writes it, at which rates and bit
// rates. Pure functions of the options.
enum class ExportBackend { writer, audio, image };

ExportBackend exportBackend(const ExportOptions& options);

// Frames per second of a frame-rate choice; none for `matchProject`.
std::optional<double> exportFramesPerSecond(ExportFrameRate rate);

// The frame rate differs from the project's by more than 0.01 fps, so frames are repeated or dropped.
bool exportNeedsFrameRateResample(const ExportOptions& options);

double targetBitrateMbps(ExportResolution resolution, ExportEncoding encoding, ExportQuality quality);
// The average bit rate of an H.264 or HEVC movie in bits per second; a custom rate that does not fit
// a 64-bit integer falls back to the table.
std::int64_t exportBitrate(const ExportOptions& options);
// The same in Mbit/s, a whole number of bits per second, as the options screen shows it.
double effectiveVideoBitrateMbps(const ExportOptions& options);

int exportAudioSampleRate(ExportAudioSampleRate rate);
int exportAudioChannelCount(ExportAudioChannels channels);
// 16, 24 or 32.
int exportAudioBitDepth(ExportAudioBitDepth depth);
// The channel count an audio-only export writes: 5.1 falls back to stereo on a source with fewer
// than six channels.
int audioOnlyChannelCount(int sourceChannelCount, const ExportOptions& options);

// Movie audio is linear PCM in QuickTime and with ProRes, AAC otherwise.
bool movieAudioIsPCM(const ExportOptions& options);

QString encodingLabel(ExportEncoding encoding);
QString containerLabel(ExportContainer container);

}  // namespace vorn
