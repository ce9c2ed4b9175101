#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property is a finding: abort so that libFuzzer keeps the input, in every build type.
#define QUORVEL_FUZZ_CHECK(condition)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
