// This file is compiled once per instruction set that Highway targets (foreach_target.h includes
// it again for each); the part under HWY_ONCE is compiled once and picks the best of them at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/matcher_compaction.cpp"
#include <hwy/foreach_target.h>  // before highway.h
#include <hwy/highway.h>

#include "engine/matcher_compaction.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

HWY_BEFORE_NAMESPACE();
namespace vorlin {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Classifies `blocks` blocks of 64 bytes: bit i of kept[b] is set when byte i of block b is in
// the set of `tables` (CompactionPlan::nibbleTables), bit i of zero[b] when it is zero.
void ClassifyBlocks(const std::uint8_t* bytes, std::size_t blocks, const std::uint8_t* tables,
                    std::uint64_t* kept, std::uint64_t* zero) {
    const hn::CappedTag<std::uint8_t, 64> d;
    const std::size_t lanes = hn::Lanes(d);
#if HWY_TARGET != HWY_SCALAR
    if (lanes >= 8 && 64 % lanes == 0) {
        const auto low = hn::LoadDup128(d, tables);
        const auto high = hn::LoadDup128(d, tables + 16);
        const auto bucket = hn::LoadDup128(d, tables + 32);
        const auto nibble = hn::Set(d, 0x0F);
        const auto topBit = hn::Set(d, 0x80);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::uint8_t keptBits[8] = {};
            std::uint8_t zeroBits[8] = {};
            for (std::size_t i = 0; i < 64; i += lanes) {
                const auto v = hn::LoadU(d, bytes + 64 * b + i);
                const auto l = hn::And(v, nibble);
                const auto row =
                    hn::IfThenElse(hn::TestBit(v, topBit), hn::TableLookupBytes(high, l),
                                   hn::TableLookupBytes(low, l));
                const auto bit = hn::TableLookupBytes(bucket, hn::ShiftRight<4>(v));
                hn::StoreMaskBits(d, hn::TestBit(row, bit), keptBits + i / 8);
                hn::StoreMaskBits(d, hn::Eq(v, hn::Zero(d)), zeroBits + i / 8);
            }
            std::uint64_t k = 0;
            std::uint64_t z = 0;
            for (int j = 7; j >= 0; --j) {
                k = (k << 8) | keptBits[j];
                z = (z << 8) | zeroBits[j];
            }
            kept[b] = k;
            zero[b] = z;
        }
        return;
    }
#endif
    (void)lanes;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint64_t k = 0;
        std::uint64_t z = 0;
        for (int i = 63; i >= 0; --i) {
            const std::uint8_t byte = bytes[64 * b + i];
            const std::uint8_t row = (byte & 0x80) ? tables[16 + (byte & 15)] : tables[byte & 15];
            k = (k << 1) | ((row & tables[32 + (byte >> 4)]) != 0);
            z = (z << 1) | (byte == 0);
        }
        kept[b] = k;
        zero[b] = z;
    }
}

// bits[j] &= bits shifted down by s, 0 < s < 64: bit i then also needs bit i + s. Reads up to
// one vector past `words`, which the caller pads with zeros.
void ErodeWords(std::uint64_t* bits, std::size_t words, int s) {
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t j = 0; j < words; j += lanes) {
        const auto here = hn::LoadU(d, bits + j);
        const auto next = hn::LoadU(d, bits + j + 1);
        const auto down = hn::Or(hn::ShiftRightSame(here, s), hn::ShiftLeftSame(next, 64 - s));
        hn::StoreU(hn::And(here, down), d, bits + j);
    }
}

// bits[j] |= bits shifted up by s, 0 < s < 64: bit i also sets bit i + s. Goes from the top
// down, reading bits[-1], which the caller keeps zero.
void DilateWords(std::uint64_t* bits, std::size_t words, int s) {
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t j = (words + lanes - 1) / lanes * lanes; j > 0;) {
        j -= lanes;
        const auto here = hn::LoadU(d, bits + j);
        const auto before = hn::LoadU(d, bits + j - 1);
        const auto up = hn::Or(hn::ShiftLeftSame(here, s), hn::ShiftRightSame(before, 64 - s));
        hn::StoreU(hn::Or(here, up), d, bits + j);
    }
}

// Bit i of out: byte i is kept, byte i + 1 is zero, and i is of the parity of `parity`.
void PairStarts(const std::uint64_t* kept, const std::uint64_t* zero, std::uint64_t* out,
                std::size_t words, std::uint64_t parity) {
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto mask = hn::Set(d, parity);
    for (std::size_t j = 0; j < words; j += lanes) {
        const auto z = hn::LoadU(d, zero + j);
        const auto zNext = hn::LoadU(d, zero + j + 1);
        const auto zeroAfter = hn::Or(hn::ShiftRight<1>(z), hn::ShiftLeft<63>(zNext));
        hn::StoreU(hn::And(hn::And(hn::LoadU(d, kept + j), zeroAfter), mask), d, out + j);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace vorlin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vorlin {

HWY_EXPORT(ClassifyBlocks);
HWY_EXPORT(ErodeWords);
HWY_EXPORT(DilateWords);
HWY_EXPORT(PairStarts);

namespace {

constexpr std::size_t kBlock = 64;
// Openings go at most this far; longer shortest patterns are checked run by run. Keeps every
// shift under a word.
constexpr std::size_t kMaxOpening = 32;

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
// Zero words kept after a bitmap: the widest vector of 64-bit lanes a target may have.
constexpr std::size_t kPadWords = 64;

// Leaves only the runs of at least min(length, kMaxOpening) set bits `step` apart (1: adjacent
// bits; 2: every other bit, the pair starts of one parity), whole: an erosion, then a dilation,
// each by doubling.
void keepLongRuns(std::uint64_t* bits, std::size_t words, std::size_t length, unsigned step) {
    const std::size_t target = std::min(length, kMaxOpening / step);
    if (target <= 1) {
        return;
    }
    for (auto* apply : {&HWY_DYNAMIC_DISPATCH(ErodeWords), &HWY_DYNAMIC_DISPATCH(DilateWords)}) {
        // After each step, bit i stands for `have` bits from i on (erosion), or is set by one
        // of `have` bits up to i (dilation).
        std::size_t have = 1;
        while (have * 2 <= target) {
            (*apply)(bits, words, static_cast<int>(step * have));
            have *= 2;
        }
        if (have < target) {
            (*apply)(bits, words, static_cast<int>(step * (target - have)));
        }
    }
}

// Calls run(start, end) for each maximal run of set bits, in order.
template <class Run>
void forEachRun(const std::uint64_t* bits, std::size_t words, Run run) {
    std::size_t j = 0;
    std::uint64_t word = words > 0 ? bits[0] : 0;
    while (j < words) {
        if (word == 0) {
            if (++j < words) {
                word = bits[j];
            }
            continue;
        }
        const std::size_t start = 64 * j + std::countr_zero(word);
        // Find the first clear bit at or after start.
        std::uint64_t inverted = ~word & (~std::uint64_t{0} << (start % 64));
        while (inverted == 0 && ++j < words) {
            inverted = ~bits[j];
        }
        if (j == words) {
            run(start, 64 * words);
            return;
        }
        const std::size_t end = 64 * j + std::countr_zero(inverted);
        run(start, end);
        // Go on after the run: clear the bits below `end` in the current word.
        word = bits[j] & (~std::uint64_t{0} << (end % 64));
    }
}

}  // namespace

void ByteSet::addCaseless(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        add(byte);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            add(byte ^ 0x20);
        }
    }
}

std::optional<unsigned char> ByteSet::firstOutside() const {
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (!contains(static_cast<unsigned char>(byte))) {
            return static_cast<unsigned char>(byte);
        }
    }
    return std::nullopt;
}

CompactionPlan::CompactionPlan(const ByteSet& kept, unsigned char filler,
                               std::size_t narrowShortest, std::size_t wideShortest)
    : kept_(kept), filler_(filler), narrowShortest_(narrowShortest), wideShortest_(wideShortest) {
    if (kept.contains(filler)) {
        throw std::logic_error("the filler byte is one the patterns hold");
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (kept.contains(static_cast<unsigned char>(byte))) {
            const unsigned row = byte >> 4;
            tables_[(row < 8 ? 0 : 16) + (byte & 15)] |= std::uint8_t(1u << (row % 8));
        }
    }
    for (unsigned row = 0; row < 16; ++row) {
        tables_[32 + row] = std::uint8_t(1u << (row % 8));
    }
}

void TextCompactor::compact(std::span<const char> window, const CompactionPlan& plan, bool narrow,
                            bool wide) {
    narrowSize_ = 0;
    wideSize_ = 0;
    if (window.empty()) {
        return;
    }
    classify(window, plan);
    // The wide part reads the unopened bitmaps, so it goes first.
    if (wide && plan.wideShortest() > 0) {
        cutWide(window, plan);
    }
    if (narrow && plan.narrowShortest() > 0) {
        cutNarrow(window, plan);
    }
}

void TextCompactor::classify(std::span<const char> window, const CompactionPlan& plan) {
    words_ = (window.size() + kBlock - 1) / kBlock;
    // A zero word before the bitmap and zero words after it, for the vectors' loads past its
    // ends (bitmap words are whole vectors on every target up to 4,096-bit ones).
    const std::size_t size = 1 + words_ + kPadWords;
    if (kept_.size() < size) {
        kept_.assign(size, 0);
        zero_.assign(size, 0);
        pairs_.assign(size, 0);
    }
    std::fill(kept_.begin() + 1 + words_, kept_.begin() + size, 0);
    std::fill(zero_.begin() + 1 + words_, zero_.begin() + size, 0);
    std::fill(pairs_.begin() + 1 + words_, pairs_.begin() + size, 0);
    std::uint64_t* kept = kept_.data() + 1;
    std::uint64_t* zero = zero_.data() + 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    const std::size_t whole = window.size() / kBlock;
    HWY_DYNAMIC_DISPATCH(ClassifyBlocks)(bytes, whole, plan.nibbleTables(), kept, zero);
    if (const std::size_t rest = window.size() % kBlock; rest != 0) {
        // The last bytes go through a copy, so that no load reaches past the window; the bits of
        // the padding are cleared.
        alignas(64) std::uint8_t last[kBlock] = {};
        std::memcpy(last, bytes + whole * kBlock, rest);
        HWY_DYNAMIC_DISPATCH(ClassifyBlocks)
        (last, 1, plan.nibbleTables(), kept + whole, zero + whole);
        const std::uint64_t inWindow = (std::uint64_t{1} << rest) - 1;
        kept[whole] &= inWindow;
        zero[whole] &= inWindow;
    }
}

void TextCompactor::cutNarrow(std::span<const char> window, const CompactionPlan& plan) {
    const std::size_t shortest = plan.narrowShortest();
    std::uint64_t* kept = kept_.data() + 1;
    keepLongRuns(kept, words_, shortest, 1);
    // Each kept run is at least one byte long, so the text never outgrows twice the window.
    if (narrow_.size() < 2 * window.size()) {
        narrow_.resize(2 * window.size());
    }
    char* out = narrow_.data();
    const char filler = plan.filler();
    forEachRun(kept, words_, [&](std::size_t start, std::size_t end) {
        if (end - start < shortest) {
            return;
        }
        std::memcpy(out, window.data() + start, end - start);
        out += end - start;
        *out++ = filler;
    });
    narrowSize_ = static_cast<std::size_t>(out - narrow_.data());
}

void TextCompactor::cutWide(std::span<const char> window, const CompactionPlan& plan) {
    const std::size_t shortest = plan.wideShortest();
    // Per parity, each run of k pairs gives k + 1 bytes of its 2k.
    if (wide_.size() < 2 * window.size()) {
        wide_.resize(2 * window.size());
    }
    char* out = wide_.data();
    const char filler = plan.filler();
    std::uint64_t* pairs = pairs_.data() + 1;
    for (const std::uint64_t parity : {kEvenBits, ~kEvenBits}) {
        HWY_DYNAMIC_DISPATCH(PairStarts)(kept_.data() + 1, zero_.data() + 1, pairs, words_, parity);
        keepLongRuns(pairs, words_, shortest, 2);
        // Each pair's second bit too, so that consecutive pairs make one run of set bits.
        HWY_DYNAMIC_DISPATCH(DilateWords)(pairs, words_, 1);
        forEachRun(pairs, words_, [&](std::size_t start, std::size_t end) {
            if ((end - start) / 2 < shortest) {
                return;
            }
            for (std::size_t i = start; i < end; i += 2) {
                *out++ = window[i];
            }
            *out++ = filler;
        });
    }
    wideSize_ = static_cast<std::size_t>(out - wide_.data());
}

}  // namespace vorlin
#endif  // HWY_ONCE
