// HostMath.h - the host's own trigonometry.
//
// The C libraries of the two builds (glibc and the Windows runtime) round
// sin and cos differently in the last bit. Positions turned by a heading
// must come out the same on both, so the host computes them itself from
// additions and multiplications only, which IEEE arithmetic rounds the same
// everywhere (with contraction into fused multiply-adds turned off).

#pragma once

namespace sim {

// Sine and cosine of an angle in degrees, accurate to about 1e-15.
void SinCosDegrees(double degrees, double* sin_out, double* cos_out);

} // namespace sim
