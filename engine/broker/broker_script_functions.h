// The broker's script functions: `login`, `brokerAsset`, `brokerAccount` and
// `brokerCommand`. They reach the broker through the registered broker host
// only (engine/broker/broker_host.h), like every other caller of a broker.
// GUI thread only.
#pragma once

namespace engine {

// 1 full login, 2 logout, 4 logout and reload; 1 while logged in, else 0.
int login(int mode);
// BrokerAsset on the main connection: ask price, spread, volume.
int brokerAsset(const char* symbol, double* price, double* spread, double* volume);
// BrokerAccount on the connection of account; text is passed on.
int brokerAccount(const char* account, const char* text, double* balance, double* tradeValue,
                  double* marginValue);
// A broker command on the current asset's order connection; 128 and 173 are
// the host's own.
double brokerCommand(int code, void* argument);

}  // namespace engine
