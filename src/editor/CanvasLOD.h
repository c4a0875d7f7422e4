#pragma once

namespace vorn {

// How much detail card faces draw: full detail near, simplified faces when the canvas is zoomed out.
// Card faces decide for themselves what to leave out at glance and overview.
enum class CanvasLOD { detail, glance, overview };

// The level for effective zoom z coming from `current`. The thresholds depend on the current level
// (hysteresis), so a zoom hovering around one boundary does not flip the faces back and forth.
inline CanvasLOD nextCanvasLOD(CanvasLOD current, double z) {
  switch (current) {
    case CanvasLOD::detail:
      if (z < 0.3) return CanvasLOD::overview;
      return z < 0.55 ? CanvasLOD::glance : CanvasLOD::detail;
    case CanvasLOD::glance:
      if (z < 0.3) return CanvasLOD::overview;
      return z <= 0.65 ? CanvasLOD::glance : CanvasLOD::detail;
    case CanvasLOD::overview:
      return z <= 0.36 ? CanvasLOD::overview : CanvasLOD::glance;
  }
  return current;
}

}  // namespace vorn
