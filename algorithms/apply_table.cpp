/*
 * Sends every pixel through a 256-entry table, with the pixels cut into chunks of 65536 that are
 * shared out among cores in bands. Each band first tries the AVX-512 VBMI lookup, which handles 64
 * pixels per step and leaves the last few to the plain loop; without VBMI the plain loop does the
 * whole band. The in-place overload passes one buffer as both source and output.
 */
#include "algorithms/apply_table.h"

#include <algorithm>

#include "core/cpu_dispatch.h"
#include "core/parallel.h"
#include "core/simd_intrinsics.h"

void ApplyTablePlain(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::uint8_t* table)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[source[i]];
}

namespace {

#if defined(__x86_64__)
// 64 lookups at once: vpermi2b picks from 128 table bytes by the low seven bits
// of each index, twice (entries 0..127 and 128..255), and the index's top bit
// chooses between the two answers.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupVbmi(const std::uint8_t* source, std::uint8_t* out,
                                                                       std::size_t count, const std::uint8_t* table)
{
    // Four 64-byte loads hold the whole table, entries 0..255; the table must have all 256 bytes.
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = _mm512_loadu_si512(source + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
        // The mask takes each index byte's top bit, set for levels 128..255, which picks the
        // answer from high.
        const __mmask64 upper = _mm512_movepi8_mask(index);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(upper, low, high));
    }
    // Fewer than 64 pixels remain here; zero when count is a multiple of 64.
    ApplyTablePlain(source + i, out + i, count - i, table);
}
#endif

}  // namespace

bool ApplyTableVector(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::uint8_t* table)
{
#if defined(__x86_64__)
    if (dispatch::Avx512Vbmi()) {
        LookupVbmi(source, out, count, table);
        return true;
    }
#else
    (void)source, (void)out, (void)count, (void)table;
#endif
    return false;
}

void ApplyTable(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::array<std::uint8_t, 256>& table)
{
    constexpr int kChunk = 1 << 16;
    // Rounds up, so a last partial chunk still gets a band; a count of 0 gives no chunks.
    const int chunks = static_cast<int>((count + kChunk - 1) / kChunk);
    ParallelForBands(chunks, 16, [source, out, count, &table](int begin, int end) {
        const std::size_t first = static_cast<std::size_t>(begin) * kChunk;
        // The last band's end is clamped to count: 70000 pixels give chunks 0..65535 and
        // 65536..69999.
        const std::size_t last = std::min(count, static_cast<std::size_t>(end) * kChunk);
        if (!ApplyTableVector(source + first, out + first, last - first, table.data()))
            ApplyTablePlain(source + first, out + first, last - first, table.data());
    });
}

void ApplyTable(std::uint8_t* pixels, std::size_t count, const std::array<std::uint8_t, 256>& table)
{
    // Each byte is read before its own slot is written, so source and output may be the same
    // buffer.
    ApplyTable(pixels, pixels, count, table);
}
