// The limiter curve's two factors, as a pass takes them.
#pragma once

namespace ampliva {

struct TFactors {
  float Boost = 0, Limit = 0;
};

} // namespace ampliva
