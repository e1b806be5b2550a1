#pragma once
// Cutting a read window down to the text its patterns can occur in.
//
// A pattern set holds only some byte values (both letter cases counted). Every occurrence of a
// pattern lies whole inside one maximal run of bytes of those values, and only in a run at least
// as long as the set's shortest pattern. The narrow text is those runs, copied one after the
// other with a filler byte (a value no pattern holds) after each: no occurrence can cross a
// filler, so the patterns found in it are exactly those found in the window.
//
// The wide text does the same for 16-bit text: at either byte parity, a maximal run of pairs
// (byte of the set, zero byte) whose pair lies whole inside the window gives its first bytes, a
// filler after them. A pattern found there is the pattern's wide form (each character followed by
// a zero) found in the window, and the other way round: the zero after the last character must
// lie inside the window, as the wide form's last byte.
//
// The window is classified with SIMD (Google Highway, the instruction set chosen at run time)
// into two bitmaps, one bit per byte: "of the set" and "zero". The runs are then found with word
// operations on the bitmaps: an opening (erosion, then dilation, by the shortest length) leaves
// only the long runs. Where the processor compacts bytes in one instruction (AVX-512 VBMI2), the
// narrow text is the window's bytes under that bitmap, the byte after each run turned into the
// filler; elsewhere, and for the wide text, the kept runs are walked one by one.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorlin {

// A set of byte values.
class ByteSet {
  public:
    void add(unsigned char byte) { bits_[byte / 64] |= std::uint64_t{1} << (byte % 64); }
    // Adds the bytes of `text`, letters A to Z in both cases.
    void addCaseless(std::string_view text);
    bool contains(unsigned char byte) const { return (bits_[byte / 64] >> (byte % 64)) & 1; }
    // The lowest byte value not in the set, if any.
    std::optional<unsigned char> firstOutside() const;

  private:
    std::array<std::uint64_t, 4> bits_{};
};

// What one pattern set needs to cut its texts out of a window.
class CompactionPlan {
  public:
    // `narrowShortest` and `wideShortest` are the lengths of the shortest pattern searched in
    // each text (in characters); 0 when the text is not searched. `filler` must lie outside
    // `kept`.
    CompactionPlan(const ByteSet& kept, unsigned char filler, std::size_t narrowShortest,
                   std::size_t wideShortest);

    const ByteSet& kept() const { return kept_; }
    char filler() const { return static_cast<char>(filler_); }
    std::size_t narrowShortest() const { return narrowShortest_; }
    std::size_t wideShortest() const { return wideShortest_; }
    // Membership split by nibbles for the SIMD lookup: low[l] and high[l] have bit h set when
    // the byte h * 16 + l (high: (h + 8) * 16 + l) is kept; bit[h] is 1 << (h % 8).
    const std::uint8_t* nibbleTables() const { return tables_.data(); }
    // Whether the kept bytes include any above 127 (else the high table is all zeros).
    bool holdsHighBytes() const { return highBytes_; }

  private:
    ByteSet kept_;
    unsigned char filler_;
    std::size_t narrowShortest_;
    std::size_t wideShortest_;
    bool highBytes_ = false;
    alignas(16) std::array<std::uint8_t, 48> tables_{};
};

// Cuts windows into their narrow and wide texts; owns the bitmaps and the buffers, reused from
// window to window (one per scanner).
class TextCompactor {
  public:
    void compact(std::span<const char> window, const CompactionPlan& plan, bool narrow, bool wide);
    std::span<const char> narrowText() const { return {narrow_.data(), narrowSize_}; }
    std::span<const char> wideText() const { return {wide_.data(), wideSize_}; }

  private:
    // Fills the bitmaps of kept bytes and, when `zeros`, of zero bytes.
    void classify(std::span<const char> window, const CompactionPlan& plan, bool zeros);
    void cutNarrow(std::span<const char> window, const CompactionPlan& plan);
    void cutWide(std::span<const char> window, const CompactionPlan& plan);
    // The narrow text by vector compaction of the opened bitmap; reuses the other bitmaps.
    std::size_t compactBlocks(std::span<const char> window, char filler);

    // One bit per window byte, and one more word of zeros so that shifts can read past the end.
    std::vector<std::uint64_t> kept_;
    std::vector<std::uint64_t> zero_;
    std::vector<std::uint64_t> pairs_;
    std::size_t words_ = 0;
    std::vector<char> narrow_;
    std::vector<char> wide_;
    std::size_t narrowSize_ = 0;
    std::size_t wideSize_ = 0;
};

}  // namespace vorlin
