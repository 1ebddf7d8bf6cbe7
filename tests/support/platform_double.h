/*
** platform_double.h - the platform layer that tests link in place of the
** real one.  Printers, values, the country code and the clock are whatever
** the test sets; every open, close, allocation and free is counted.
** DoubleReset() restores the empty state; the fixture base class below calls
** it around every test.
*/
#ifndef ZELDB_TESTS_PLATFORM_DOUBLE_H
#define ZELDB_TESTS_PLATFORM_DOUBLE_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace zel {

struct DoubleCounters {
    int opens = 0;          /* successful PlatformOpenPrinter calls */
    int failedOpens = 0;
    int closes = 0;
    int allocations = 0;    /* successful PlatformAlloc calls */
    int frees = 0;          /* PlatformFree calls on a non-NULL block */
};

void DoubleReset();
const DoubleCounters& DoubleCount();

/* Makes the k-th PlatformAlloc call after the last reset (counting from 1)
** return NULL; 0 makes none fail.  Every other call succeeds. */
void DoubleFailAllocation(int k);

/* Printers known by name; a handle for a caller that opened one itself. */
void DoubleAddPrinter(const std::u16string& name);
HANDLE DoubleCallerHandle(const std::u16string& name);
/* Handles opened through the platform layer and not yet closed. */
int DoubleOpenHandles();
/* The handle most recently opened through the platform layer. */
HANDLE DoubleLastOpened();

struct DoubleCase : ::testing::Test {
    void SetUp() override { DoubleReset(); }
    void TearDown() override { DoubleReset(); }
};

} // namespace zel

#endif
