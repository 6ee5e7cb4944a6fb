// The registered broker calls, and the default that answers "not available".
#include "engine/broker/broker_calls.h"

namespace engine {

namespace {

BrokerCalls notAvailable;
BrokerCalls* installed = nullptr;

}  // namespace

void setBrokerCalls(BrokerCalls* calls) { installed = calls; }

BrokerCalls& brokerCalls() { return installed ? *installed : notAvailable; }

}  // namespace engine
