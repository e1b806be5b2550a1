// This file is compiled once per instruction set that Highway targets (foreach_target.h includes
// it again for each); the part under HWY_ONCE is compiled once and picks the best of them at run
// time.
// Processors with AVX-512 VBMI2 compact bytes in one instruction (vpcompressb); Highway leaves
// that target out unless asked.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL
#endif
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

// Bit i of the word is bit i % 8 of bytes[i / 8].
inline std::uint64_t littleEndianWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (int j = 7; j >= 0; --j) {
            word = (word << 8) | bytes[j];
        }
    }
    return word;
}

#if HWY_TARGET != HWY_SCALAR
// The vector form of ClassifyBlocks, for the bytes above 127 (kHigh) and the zero bytes (kZero)
// only where they are wanted.
template <bool kHigh, bool kZero>
void ClassifyVectors(const std::uint8_t* bytes, std::size_t blocks, const std::uint8_t* tables,
                     std::uint64_t* kept, std::uint64_t* zero) {
    const hn::CappedTag<std::uint8_t, 64> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto low = hn::LoadDup128(d, tables);
    const auto high = hn::LoadDup128(d, tables + 16);
    const auto bucket = hn::LoadDup128(d, tables + 32);
    // Bit 7 and the low nibble: a lookup gives 0 where bit 7 is set.
    const auto index = hn::Set(d, 0x8F);
    const auto topBit = hn::Set(d, 0x80);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t keptBits[8] = {};
        std::uint8_t zeroBits[8] = {};
        for (std::size_t i = 0; i < 64; i += lanes) {
            const auto v = hn::LoadU(d, bytes + 64 * b + i);
            const auto at = hn::And(v, index);
            auto row = hn::TableLookupBytesOr0(low, at);
            if constexpr (kHigh) {
                row = hn::Or(row, hn::TableLookupBytesOr0(high, hn::Xor(at, topBit)));
            }
            const auto bit = hn::TableLookupBytes(bucket, hn::ShiftRight<4>(v));
            hn::StoreMaskBits(d, hn::TestBit(row, bit), keptBits + i / 8);
            if constexpr (kZero) {
                hn::StoreMaskBits(d, hn::Eq(v, hn::Zero(d)), zeroBits + i / 8);
            }
        }
        kept[b] = littleEndianWord(keptBits);
        if constexpr (kZero) {
            zero[b] = littleEndianWord(zeroBits);
        }
    }
}
#endif

// Classifies `blocks` blocks of 64 bytes: bit i of kept[b] is set when byte i of block b is in
// the set of `tables` (CompactionPlan::nibbleTables; `high` when it holds bytes above 127), and
// unless `zero` is null, bit i of zero[b] when the byte is zero.
void ClassifyBlocks(const std::uint8_t* bytes, std::size_t blocks, const std::uint8_t* tables,
                    bool high, std::uint64_t* kept, std::uint64_t* zero) {
#if HWY_TARGET != HWY_SCALAR
    const hn::CappedTag<std::uint8_t, 64> d;
    if (const std::size_t lanes = hn::Lanes(d); lanes >= 8 && 64 % lanes == 0) {
        if (high && zero) {
            ClassifyVectors<true, true>(bytes, blocks, tables, kept, zero);
        } else if (high) {
            ClassifyVectors<true, false>(bytes, blocks, tables, kept, zero);
        } else if (zero) {
            ClassifyVectors<false, true>(bytes, blocks, tables, kept, zero);
        } else {
            ClassifyVectors<false, false>(bytes, blocks, tables, kept, zero);
        }
        return;
    }
#endif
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
        if (zero) {
            zero[b] = z;
        }
    }
    (void)high;
}

// bit i &= bit i + k * step for k = 1 .. count - 1, with (count - 1) * step < 64: bit i then
// stands for `count` set bits `step` apart from i on. One pass, by doubling in registers: the next
// word is eroded alongside without its own next one, which only its top bits would need and the
// shifts never reach. Reads up to one vector past `words`, which the caller pads with zeros.
void ErodeWords(std::uint64_t* bits, std::size_t words, int count, int step) {
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t j = 0; j < words; j += lanes) {
        auto here = hn::LoadU(d, bits + j);
        auto next = hn::LoadU(d, bits + j + 1);
        int have = 1;
        while (have < count) {
            const int add = std::min(have, count - have);
            const int s = add * step;
            here =
                hn::And(here, hn::Or(hn::ShiftRightSame(here, s), hn::ShiftLeftSame(next, 64 - s)));
            next = hn::And(next, hn::ShiftRightSame(next, s));
            have += add;
        }
        hn::StoreU(here, d, bits + j);
    }
}

// bit i |= bit i - k for k = 1 .. count - 1, with count <= 64: each set bit also sets the
// count - 1 bits after it. One pass from the top down, by doubling in registers as above; reads
// bits[-1], which the caller keeps zero.
void DilateWords(std::uint64_t* bits, std::size_t words, int count) {
    const hn::ScalableTag<std::uint64_t> d;
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t j = (words + lanes - 1) / lanes * lanes; j > 0;) {
        j -= lanes;
        auto here = hn::LoadU(d, bits + j);
        auto before = hn::LoadU(d, bits + j - 1);
        int have = 1;
        while (have < count) {
            const int s = std::min(have, count - have);
            here = hn::Or(here,
                          hn::Or(hn::ShiftLeftSame(here, s), hn::ShiftRightSame(before, 64 - s)));
            before = hn::Or(before, hn::ShiftLeftSame(before, s));
            have += s;
        }
        hn::StoreU(here, d, bits + j);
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

// Whether CompactBlocks has a vector form on this target.
bool CompactsBlocks() {
    return HWY_TARGET == HWY_AVX3_DL;
}

// Writes the bytes of `bytes` whose bit is set in `keep`, in order, those also set in `fill`
// replaced by `filler`; returns how many. May write a vector's width past them. Only where
// CompactsBlocks() (elsewhere the runs are copied one by one).
std::size_t CompactBlocks(const std::uint8_t* bytes, std::size_t blocks, const std::uint64_t* keep,
                          const std::uint64_t* fill, std::uint8_t filler, std::uint8_t* out) {
    std::size_t written = 0;
#if HWY_TARGET == HWY_AVX3_DL
    const hn::Full512<std::uint8_t> d;
    const auto fillers = hn::Set(d, filler);
    for (std::size_t b = 0; b < blocks; ++b) {
        if (keep[b] == 0) {
            continue;
        }
        std::uint8_t keepBits[8];
        std::uint8_t fillBits[8];
        std::memcpy(keepBits, &keep[b], 8);
        std::memcpy(fillBits, &fill[b], 8);
        const auto v =
            hn::IfThenElse(hn::LoadMaskBits(d, fillBits), fillers, hn::LoadU(d, bytes + 64 * b));
        written += hn::CompressStore(v, hn::LoadMaskBits(d, keepBits), d, out + written);
    }
#else
    (void)bytes, (void)blocks, (void)keep, (void)fill, (void)filler, (void)out;
#endif
    return written;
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
HWY_EXPORT(CompactsBlocks);
HWY_EXPORT(CompactBlocks);

namespace {

constexpr std::size_t kBlock = 64;
// Openings go at most this far; longer shortest patterns are checked run by run. Keeps every
// shift under a word.
constexpr std::size_t kMaxOpening = 32;

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
// Run copies write whole pieces of this many bytes; the narrow text has that much room beyond.
constexpr std::size_t kCopyPiece = 32;
// Zero words kept after a bitmap: the widest vector of 64-bit lanes a target may have.
constexpr std::size_t kPadWords = 64;

// Leaves only the runs of at least min(length, kMaxOpening) adjacent set bits, whole: an
// erosion, then a dilation.
void keepLongRuns(std::uint64_t* bits, std::size_t words, std::size_t length) {
    const int count = static_cast<int>(std::min(length, kMaxOpening));
    if (count > 1) {
        HWY_DYNAMIC_DISPATCH(ErodeWords)(bits, words, count, 1);
        HWY_DYNAMIC_DISPATCH(DilateWords)(bits, words, count);
    }
}

// From pair starts of one parity, leaves the runs of at least min(length, kMaxOpening)
// consecutive pairs, each pair as its two bits.
void keepLongPairRuns(std::uint64_t* starts, std::size_t words, std::size_t length) {
    const int count = static_cast<int>(std::min(length, kMaxOpening));
    if (count > 1) {
        HWY_DYNAMIC_DISPATCH(ErodeWords)(starts, words, count, 2);
    }
    HWY_DYNAMIC_DISPATCH(DilateWords)(starts, words, 2 * count);
}

// Copies `length` bytes in whole 32-byte pieces when the source has room for the last one (the
// destination always has): a run is mostly a few bytes long, and a call of memcpy costs more.
void copyRun(char* out, const char* from, std::size_t length, std::size_t roomAtSource) {
    if (length + kCopyPiece > roomAtSource) {
        std::memcpy(out, from, length);
        return;
    }
    for (std::size_t i = 0; i < length; i += kCopyPiece) {
        std::memcpy(out + i, from + i, kCopyPiece);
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
    for (unsigned byte = 128; byte < 256; ++byte) {
        highBytes_ = highBytes_ || kept.contains(static_cast<unsigned char>(byte));
    }
}

void TextCompactor::compact(std::span<const char> window, const CompactionPlan& plan, bool narrow,
                            bool wide) {
    narrowSize_ = 0;
    wideSize_ = 0;
    if (window.empty()) {
        return;
    }
    const bool cutsWide = wide && plan.wideShortest() > 0;
    classify(window, plan, cutsWide);
    // The wide part reads the unopened bitmaps, so it goes first.
    if (cutsWide) {
        cutWide(window, plan);
    }
    if (narrow && plan.narrowShortest() > 0) {
        cutNarrow(window, plan);
    }
}

void TextCompactor::classify(std::span<const char> window, const CompactionPlan& plan, bool zeros) {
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
    std::uint64_t* zero = zeros ? zero_.data() + 1 : nullptr;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    const std::size_t whole = window.size() / kBlock;
    const bool high = plan.holdsHighBytes();
    HWY_DYNAMIC_DISPATCH(ClassifyBlocks)(bytes, whole, plan.nibbleTables(), high, kept, zero);
    if (const std::size_t rest = window.size() % kBlock; rest != 0) {
        // The last bytes go through a copy, so that no load reaches past the window; the bits of
        // the padding are cleared.
        alignas(64) std::uint8_t last[kBlock] = {};
        std::memcpy(last, bytes + whole * kBlock, rest);
        HWY_DYNAMIC_DISPATCH(ClassifyBlocks)
        (last, 1, plan.nibbleTables(), high, kept + whole, zero ? zero + whole : nullptr);
        const std::uint64_t inWindow = (std::uint64_t{1} << rest) - 1;
        kept[whole] &= inWindow;
        if (zero) {
            zero[whole] &= inWindow;
        }
    }
}

void TextCompactor::cutNarrow(std::span<const char> window, const CompactionPlan& plan) {
    const std::size_t shortest = plan.narrowShortest();
    std::uint64_t* kept = kept_.data() + 1;
    keepLongRuns(kept, words_, shortest);
    // Each kept run is at least one byte long, so the text never outgrows twice the window.
    if (narrow_.size() < 2 * window.size() + kCopyPiece + kBlock) {
        narrow_.resize(2 * window.size() + kCopyPiece + kBlock);
    }
    char* out = narrow_.data();
    const char filler = plan.filler();
    if (HWY_DYNAMIC_DISPATCH(CompactsBlocks)()) {
        narrowSize_ = compactBlocks(window, filler);
        return;
    }
    forEachRun(kept, words_, [&](std::size_t start, std::size_t end) {
        if (end - start < shortest) {
            return;
        }
        copyRun(out, window.data() + start, end - start, window.size() - start);
        out += end - start;
        *out++ = filler;
    });
    narrowSize_ = static_cast<std::size_t>(out - narrow_.data());
}

std::size_t TextCompactor::compactBlocks(std::span<const char> window, char filler) {
    // The byte after each kept run becomes its filler: never itself kept, and inside the
    // window's last block unless the run ends where a whole block does.
    const std::uint64_t* kept = kept_.data() + 1;
    std::uint64_t* fill = pairs_.data() + 1;
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < words_; ++j) {
        fill[j] = ((kept[j] << 1) | carry) & ~kept[j];
        carry = kept[j] >> 63;
    }
    std::vector<std::uint64_t>& keep = zero_;  // no longer needed: the wide text is cut
    for (std::size_t j = 0; j < words_; ++j) {
        keep[1 + j] = kept[j] | fill[j];
    }
    auto* out = reinterpret_cast<std::uint8_t*>(narrow_.data());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    const std::size_t whole = window.size() / kBlock;
    std::size_t written = HWY_DYNAMIC_DISPATCH(CompactBlocks)(
        bytes, whole, keep.data() + 1, fill, static_cast<std::uint8_t>(filler), out);
    if (const std::size_t rest = window.size() % kBlock; rest != 0) {
        alignas(64) std::uint8_t last[kBlock] = {};
        std::memcpy(last, bytes + whole * kBlock, rest);
        written +=
            HWY_DYNAMIC_DISPATCH(CompactBlocks)(last, 1, keep.data() + 1 + whole, fill + whole,
                                                static_cast<std::uint8_t>(filler), out + written);
    } else if (carry != 0) {
        out[written++] = static_cast<std::uint8_t>(filler);
    }
    return written;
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
        keepLongPairRuns(pairs, words_, shortest);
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
