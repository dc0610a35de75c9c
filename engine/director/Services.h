#pragma once
// The engine's one shutdown. Ends the running scene (exit and clean-up),
// stops and joins the HTTP worker, then drops the caches and singletons in
// the one order that is safe: nothing is dropped while something still
// dropped later can reach it. Hosts call it at exit, the test harness
// between tests; afterwards every service starts afresh on first use.
//
// What it leaves alone: the audio engine (its backend belongs to the host
// that installed it), the process clock and the log and trace sinks, and
// the game's own singletons, which the game drops before calling this.
//
// Main thread only.

namespace engine {

void shutdownServices();

} // namespace engine
