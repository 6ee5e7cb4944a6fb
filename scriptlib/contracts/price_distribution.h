// Price distributions: the cumulative distribution of the underlying price at
// expiry, estimated from the call prices of the current asset's chain
// (`contractCPD`), and the cumulative volume distribution of an order book
// (`orderCVD`); `cpd` and `cpdv` read whichever was built last. Owns the two
// buffers of 5000 points (price and value, engine allocator), which the data
// sets release at the end of a session. GUI thread only.
#pragma once

namespace scriptlib {

// Points of a distribution at most.
inline constexpr int kDistributionPoints = 5000;

// The distribution of the underlying at the expiry nearest `days` from the
// calls' prices, in 0..1 at each strike; the number of points.
int contractCPD(int days);
// The distribution of an order book's volume: rows of 16 bytes (f64 time,
// f32 price, negative for bids, f32 volume), count rows (0: the rows of the
// first row's time; at most 5000), only quotes within range of the centre
// (range <= 0: all); the volume summed from the centre outwards on either
// side. The number of points.
int orderCVD(void* rows, int count, double range);
// The cumulative value at a price in percent: a positive price reads the
// asks (or the underlying distribution), a negative one the bids.
double cpd(double price);
// The price at which the cumulative value reaches the percent (negative:
// on the bid side); cpdv(0) is the middle between the two sides.
double cpdv(double percent);

// Frees the two buffers (the end of a session).
void releaseDistributionPoints();

}  // namespace scriptlib
