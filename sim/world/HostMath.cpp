#include "world/HostMath.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Taylor series on [-45, 45] degrees, where 12 terms are ample.
double SinSmall(double r) {
    double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 1; n <= 12; ++n) {
        term = -term * r2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double CosSmall(double r) {
    double r2 = r * r;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 12; ++n) {
        term = -term * r2 / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return sum;
}

// atan for |t| <= 1: the angle is halved twice (atan t = 2 atan(t / (1 +
// sqrt(1 + t^2)))) so that the series converges within 20 terms.
double AtanSmall(double t) {
    for (int i = 0; i < 2; ++i) {
        t = t / (1.0 + std::sqrt(1.0 + t * t));
    }
    double t2 = t * t;
    double power = t;
    double sum = 0.0;
    for (int n = 0; n < 20; ++n) {
        double term = power / (2.0 * n + 1.0);
        sum += (n % 2 == 0) ? term : -term;
        power *= t2;
    }
    return 4.0 * sum;
}

} // namespace

double Atan2Degrees(double y, double x) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    double r = 0.0;
    if (std::fabs(y) <= std::fabs(x)) {
        r = AtanSmall(y / x);
        if (x < 0.0) {
            r += (y >= 0.0) ? kPi : -kPi;
        }
    } else {
        r = (y > 0.0 ? kPi / 2.0 : -kPi / 2.0) - AtanSmall(x / y);
    }
    return r * (180.0 / kPi);
}

double Length2(double x, double y) { return std::sqrt(x * x + y * y); }

void SinCosDegrees(double degrees, double* sin_out, double* cos_out) {
    if (!(degrees == degrees) || degrees > 1e15 || degrees < -1e15) {
        // Not a usable angle (NaN or beyond any heading a game keeps).
        *sin_out = 0.0;
        *cos_out = 1.0;
        return;
    }
    // Reduce to [0, 360), then to an octant, in degrees where the reduction
    // is exact for the whole-degree headings games mostly use.
    double turns = static_cast<double>(static_cast<long long>(degrees / 360.0));
    double d = degrees - turns * 360.0;
    if (d < 0.0) {
        d += 360.0;
    }
    int quadrant = static_cast<int>(d / 90.0);
    if (quadrant > 3) {
        quadrant = 3;
    }
    double rest = d - 90.0 * quadrant; // [0, 90)
    bool upper = rest > 45.0;
    double r = (upper ? rest - 90.0 : rest) * (kPi / 180.0); // [-45, 45] degrees
    double s = SinSmall(r);
    double c = CosSmall(r);
    // sin and cos of rest: for the upper half, rest = 90 + r'.
    double sr = upper ? c : s;
    double cr = upper ? -s : c;
    switch (quadrant) {
    case 0:
        *sin_out = sr;
        *cos_out = cr;
        break;
    case 1:
        *sin_out = cr;
        *cos_out = -sr;
        break;
    case 2:
        *sin_out = -sr;
        *cos_out = -cr;
        break;
    default:
        *sin_out = -cr;
        *cos_out = sr;
        break;
    }
}

} // namespace sim
