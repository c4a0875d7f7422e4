#pragma once

#include <QString>

#include <vector>

namespace vorn::test {

// Writes interleaved 32-bit float samples as an uncompressed audio file (container chosen by the
// extension of `path`, e.g. ".wav"), exact to the sample. Returns an empty string on success, else what
// failed.
QString writeTestAudio(const QString& path, const std::vector<float>& interleaved, int channelCount, int sampleRate);

}  // namespace vorn::test
