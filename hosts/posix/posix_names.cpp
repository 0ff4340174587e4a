/*
 * Answers a fixed no for POSIX hosts; nothing is probed.
 */
#include "support/host_names.h"

bool HostTakesDosNames() { return false; }
