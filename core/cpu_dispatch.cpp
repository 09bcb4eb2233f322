/*
 * Answers whether the AVX-512 schedules may run. The processor is probed once, through a
 * function-local static in TheProcessor, and the environment switch is read once in PlainOnly;
 * Avx512 and Avx512Vbmi combine the two, so both also refuse when plain definitions are asked for.
 */
#include "core/cpu_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace dispatch {

namespace {

struct Processor {
    bool avx512 = false;
    bool avx512vbmi = false;
};

Processor Probe()
{
    Processor p;
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // __builtin_cpu_supports needs the model data set up by this call first; outside GCC or Clang
    // on x86 both flags stay false.
    __builtin_cpu_init();
    p.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq");
    p.avx512vbmi = p.avx512 && __builtin_cpu_supports("avx512vbmi");
#endif
    return p;
}

const Processor& TheProcessor()
{
    static const Processor processor = Probe();
    return processor;
}

}  // namespace

bool PlainOnly()
{
    static const bool plain = [] {
        const char* value = std::getenv("LUMIVEX_PLAIN");
        // Unset, empty or "0" keeps the fast schedules; any other value, such as "1" or "no",
        // forces the plain ones.
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return plain;
}

bool Avx512()
{
    return !PlainOnly() && TheProcessor().avx512;
}

bool Avx512Vbmi()
{
    return !PlainOnly() && TheProcessor().avx512vbmi;
}

}  // namespace dispatch
