/*
 * Passes each fuzzer input unchanged to the core state target.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velnor::fuzz::fuzzCoreState(data, size);
}
