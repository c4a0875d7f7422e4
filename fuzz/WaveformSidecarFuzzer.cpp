// Feeds arbitrary bytes to the `.vwave` sidecar decoder. Any input must either be refused or give a
// summary that encodes to bytes which decode and encode again to the same bytes; nothing may be read
// outside the input (the sanitizer build checks that).

#include "media/WaveformSidecarCodec.h"

#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto decoded = WaveformSidecarCodec::decode(bytes);
  if (std::holds_alternative<WaveformSidecarError>(decoded)) return 0;
  // Compared as bytes: a NaN read from the input is not equal to itself as a value.
  const QByteArray written = WaveformSidecarCodec::encode(std::get<WaveformSummary>(decoded));
  const auto reread = WaveformSidecarCodec::decode(written);
  if (!std::holds_alternative<WaveformSummary>(reread)) std::abort();
  if (WaveformSidecarCodec::encode(std::get<WaveformSummary>(reread)) != written) std::abort();
  return 0;
}
