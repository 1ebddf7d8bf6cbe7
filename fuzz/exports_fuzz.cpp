/*
** exports_fuzz.cpp - the six exported functions on the shipped image, with
** records, buffers, printers, country codes and allocation failures that
** the fuzzer makes (up to four calls per input, support/scenario.h).
*/
#include "fuzz/support/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::Reader in(data, size);
    for (int i = 0; i < 4 && (i == 0 || !in.AtEnd()); i++)
        zel::fuzz::RunScenario(nullptr, zel::fuzz::ReadScenario(in));
    return 0;
}
