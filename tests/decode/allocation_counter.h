// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the program's heap allocations while counting is switched on, so a
// test can prove that a hot path does not allocate.
#pragma once

namespace quorvel::test {

void StartCountingAllocations();
// Stops counting and returns the allocations made since the start.
long StopCountingAllocations();

}  // namespace quorvel::test
