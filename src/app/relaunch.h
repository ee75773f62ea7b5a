#pragma once

// Starting a new instance of the application and ending this one.

namespace orvane {

// Starts the bundle's executable (or, outside a bundle, the starting binary) with the
// launch arguments less the program name, in this process's environment, working
// directory and standard streams, without waiting for it; then ends this process with
// status 0. When the starting binary is unavailable, or the new process fails to start,
// only the ending happens.
[[noreturn]] void relaunch();

// Only the starting part of `relaunch`: for a caller that ends the process itself.
void start_new_instance();

} // namespace orvane
