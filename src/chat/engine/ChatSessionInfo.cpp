/*
 * Works out how full the context is: 50,000 tokens in the assumed window of 200,000 give 0.25, and
 * no token count gives none.
 */
#include "chat/engine/ChatSessionInfo.h"

#include <algorithm>

namespace kestro {

std::optional<double> ChatSessionInfo::contextFraction() const {
    if (!contextTokens)
        return std::nullopt;
    double window;
    // The floor of 1 keeps a window of zero from being a divisor.
    if (contextWindow)
        window = double(std::max<qint64>(*contextWindow, 1));
    else if (model && model->contains(QLatin1String("[1m]")))
        window = 1'000'000;
    else
        window = 200'000;
    return std::min(double(*contextTokens) / window, 1.0);
}

} // namespace kestro
