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

// The angle of (x, y) from the +x axis, in degrees, from -180 to 180, as
// std::atan2 gives it in radians; 0 for (0, 0).
double Atan2Degrees(double y, double x);

// The length of (x, y). Square roots are rounded the same everywhere, so
// this one needs no care beyond staying away from the C library's hypot.
double Length2(double x, double y);

} // namespace sim
