#pragma once

namespace vorn {

// The raster quality a card face is drawn at. Part of the snapshot cache key and of the stamp of a
// mounted card layer, so one card at two fidelities has two rasters. Ordered standard < high < full.
enum class CanvasCardFidelity { standard, high, full };

// Factor by which a card face is rasterised relative to its world size.
inline constexpr double renderScale(CanvasCardFidelity fidelity) {
  switch (fidelity) {
    case CanvasCardFidelity::standard:
      return 1.5;
    case CanvasCardFidelity::high:
      return 2.25;
    case CanvasCardFidelity::full:
      return 2.5;
  }
  return 1.5;
}

}  // namespace vorn
