/*
 * Encodes and decodes the reader's messages and splits its byte stream into length-prefixed
 * frames. Each message starts with one Kind byte. Integers are little-endian, text is a 32-bit
 * length followed by its bytes, and runs are a 32-bit count followed by 24 bytes each. Each
 * decoder reads fields in the order its encoder wrote them, through Fields, and fails on a wrong
 * kind, an out-of-range status, a short field or a trailing byte. FrameReader is filled by
 * reserve() and commit() and yields whole payloads from nextView() or next().
 */
#include "image_drive/protocol/image_protocol.h"

#include <algorithm>

namespace vorlin::image {
namespace {

void putU8(std::string& out, std::uint8_t value) {
    out.push_back(static_cast<char>(value));
}

void putU32(std::string& out, std::uint32_t value) {
    // Low byte first: 0x01020304 is written as the bytes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void putU64(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void putText(std::string& out, std::string_view text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Each run takes 24 bytes, its three 64-bit fields in this order, which Fields::runs() reads back.
void putRuns(std::string& out, const std::vector<Run>& runs) {
    putU32(out, static_cast<std::uint32_t>(runs.size()));
    for (const Run& run : runs) {
        putU64(out, run.fileOffset);
        putU64(out, run.imageOffset);
        putU64(out, run.length);
    }
}

std::string start(Kind kind) {
    std::string out;
    putU8(out, static_cast<std::uint8_t>(kind));
    return out;
}

// Reads fields off a payload; once a read runs past the end every later read fails too.
class Fields {
  public:
    // Only a view is kept, so the payload must outlive the Fields object.
    explicit Fields(std::string_view payload) : rest_(payload) {}

    bool kind(Kind expected) {
        std::uint8_t value = 0;
        return u8(value) && value == static_cast<std::uint8_t>(expected);
    }
    bool u8(std::uint8_t& value) {
        if (rest_.empty()) {
            return false;
        }
        value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return true;
    }
    bool u32(std::uint32_t& value) { return number(value, 4); }
    bool u64(std::uint64_t& value) { return number(value, 8); }
    bool text(std::string& value) {
        std::uint32_t length = 0;
        // The length is checked against the bytes left, so a claimed length never reads past the
        // payload.
        if (!u32(length) || length > rest_.size()) {
            return false;
        }
        value.assign(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return true;
    }
    bool status(Status& value) {
        std::uint8_t raw = 0;
        // Any status byte above the last one, too_many_open, is rejected instead of being cast
        // into an unknown enumerator.
        if (!u8(raw) || raw > static_cast<std::uint8_t>(Status::too_many_open)) {
            return false;
        }
        value = static_cast<Status>(raw);
        return true;
    }
    // A count of runs, then the runs; at most `most` of them.
    bool runs(std::vector<Run>& value, std::uint32_t most) {
        constexpr std::size_t kRunBytes = 24;
        std::uint32_t count = 0;
        // Bounding count by the remaining bytes over 24 keeps resize() from allocating for a count
        // the payload cannot hold: 100 bytes left allow at most 4 runs.
        if (!u32(count) || count > most || count > rest_.size() / kRunBytes) {
            return false;
        }
        value.resize(count);
        for (Run& run : value) {
            if (!u64(run.fileOffset) || !u64(run.imageOffset) || !u64(run.length)) {
                return false;
            }
        }
        return true;
    }
    bool finished() const { return rest_.empty(); }
    std::size_t remaining() const { return rest_.size(); }

  private:
    template <typename T>
    bool number(T& value, std::size_t width) {
        if (rest_.size() < width) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<T>(static_cast<unsigned char>(rest_[i])) << (8 * i);
        }
        rest_.remove_prefix(width);
        return true;
    }

    std::string_view rest_;
};

// Every decoder ends here, so a payload with any byte left over is refused.
template <typename T>
std::optional<T> finish(Fields& fields, T value) {
    return fields.finished() ? std::optional<T>(std::move(value)) : std::nullopt;
}

}  // namespace

std::string encode(const Ready& message) {
    std::string out = start(Kind::ready);
    putU8(out, static_cast<std::uint8_t>(message.status));
    putText(out, message.description);
    putU64(out, message.image.device);
    putU64(out, message.image.inode);
    putU64(out, message.image.size);
    // The signed time travels as its 64-bit two's-complement bit pattern, and decodeReady() casts
    // it back.
    putU64(out, static_cast<std::uint64_t>(message.image.modifiedNs));
    return out;
}

std::string encode(const Listing& message) {
    std::string out = start(Kind::listing);
    putU8(out, static_cast<std::uint8_t>(message.status));
    putU64(out, message.identity);
    putU32(out, static_cast<std::uint32_t>(message.entries.size()));
    for (const ListedEntry& entry : message.entries) {
        putText(out, entry.name);
        putU8(out, entry.attributes);
        putU64(out, entry.size);
        putU64(out, entry.address);
        // The flag is 0 or 1, and the runs follow only when it is 1. decodeListing() rejects any
        // other value.
        putU8(out, entry.placed ? 1 : 0);
        if (entry.placed) {
            putRuns(out, entry.runs);
        }
    }
    return out;
}

std::string encode(const Opened& message) {
    std::string out = start(Kind::opened);
    putU8(out, static_cast<std::uint8_t>(message.status));
    putU32(out, message.handle);
    putU64(out, message.size);
    putRuns(out, message.runs);
    return out;
}

std::string encode(const Data& message) {
    std::string out = start(Kind::data);
    putU8(out, static_cast<std::uint8_t>(message.status));
    putText(out, message.bytes);
    return out;
}

std::string encode(const Closed& message) {
    std::string out = start(Kind::closed);
    putU8(out, static_cast<std::uint8_t>(message.status));
    return out;
}

std::string encode(const ListRequest& message) {
    std::string out = start(Kind::list);
    putText(out, message.path);
    return out;
}

std::string encode(const OpenRequest& message) {
    std::string out = start(Kind::open);
    putText(out, message.path);
    return out;
}

std::string encode(const OpenEntryRequest& message) {
    std::string out = start(Kind::open_entry);
    putU64(out, message.address);
    return out;
}

std::string encode(const ReadRequest& message) {
    std::string out = start(Kind::read);
    putU32(out, message.handle);
    putU64(out, message.offset);
    putU32(out, message.length);
    return out;
}

std::string encode(const CloseRequest& message) {
    std::string out = start(Kind::close);
    putU32(out, message.handle);
    return out;
}

std::optional<Ready> decodeReady(std::string_view payload) {
    Fields fields(payload);
    Ready message;
    std::uint64_t modified = 0;
    // A failure at any field leaves the rest unread and returns nothing.
    if (!fields.kind(Kind::ready) || !fields.status(message.status) ||
        !fields.text(message.description) || !fields.u64(message.image.device) ||
        !fields.u64(message.image.inode) || !fields.u64(message.image.size) ||
        !fields.u64(modified)) {
        return std::nullopt;
    }
    message.image.modifiedNs = static_cast<std::int64_t>(modified);
    return finish(fields, std::move(message));
}

std::optional<Listing> decodeListing(std::string_view payload) {
    Fields fields(payload);
    Listing message;
    std::uint32_t count = 0;
    if (!fields.kind(Kind::listing) || !fields.status(message.status) ||
        !fields.u64(message.identity) || !fields.u32(count)) {
        return std::nullopt;
    }
    // Each entry takes at least 22 bytes, so a count beyond that is a lie: never reserve for it.
    constexpr std::size_t kSmallestEntry = 4 + 1 + 8 + 8 + 1;
    if (count > fields.remaining() / kSmallestEntry) {
        return std::nullopt;
    }
    message.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ListedEntry entry;
        std::uint8_t placed = 0;
        if (!fields.text(entry.name) || !fields.u8(entry.attributes) || !fields.u64(entry.size) ||
            !fields.u64(entry.address) || !fields.u8(placed) || placed > 1 ||
            (placed == 1 && !fields.runs(entry.runs, kMaxListedRuns))) {
            return std::nullopt;
        }
        entry.placed = placed == 1;
        message.entries.push_back(std::move(entry));
    }
    return finish(fields, std::move(message));
}

std::optional<Opened> decodeOpened(std::string_view payload) {
    Fields fields(payload);
    Opened message;
    if (!fields.kind(Kind::opened) || !fields.status(message.status) ||
        !fields.u32(message.handle) || !fields.u64(message.size) ||
        !fields.runs(message.runs, ~std::uint32_t{0})) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<Data> decodeData(std::string_view payload) {
    Fields fields(payload);
    Data message;
    if (!fields.kind(Kind::data) || !fields.status(message.status) || !fields.text(message.bytes)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

// No bytes are copied: the result views the payload itself, so it lasts only as long as that
// buffer. The exact-length test plays the part finish() plays elsewhere.
std::optional<DataView> decodeDataView(std::string_view payload) {
    Fields fields(payload);
    DataView message;
    std::uint32_t length = 0;
    if (!fields.kind(Kind::data) || !fields.status(message.status) || !fields.u32(length) ||
        fields.remaining() != length) {
        return std::nullopt;
    }
    message.bytes = payload.substr(payload.size() - length);
    return message;
}

std::optional<Closed> decodeClosed(std::string_view payload) {
    Fields fields(payload);
    Closed message;
    if (!fields.kind(Kind::closed) || !fields.status(message.status)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<Kind> kindOf(std::string_view payload) {
    if (payload.empty()) {
        return std::nullopt;
    }
    // The byte is cast unchecked, so callers must still decode with the matching function, which
    // tests the kind again.
    return static_cast<Kind>(static_cast<std::uint8_t>(payload.front()));
}

std::optional<ListRequest> decodeListRequest(std::string_view payload) {
    Fields fields(payload);
    ListRequest message;
    if (!fields.kind(Kind::list) || !fields.text(message.path)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<OpenRequest> decodeOpenRequest(std::string_view payload) {
    Fields fields(payload);
    OpenRequest message;
    if (!fields.kind(Kind::open) || !fields.text(message.path)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<OpenEntryRequest> decodeOpenEntryRequest(std::string_view payload) {
    Fields fields(payload);
    OpenEntryRequest message;
    if (!fields.kind(Kind::open_entry) || !fields.u64(message.address)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<ReadRequest> decodeReadRequest(std::string_view payload) {
    Fields fields(payload);
    ReadRequest message;
    if (!fields.kind(Kind::read) || !fields.u32(message.handle) || !fields.u64(message.offset) ||
        !fields.u32(message.length)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

std::optional<CloseRequest> decodeCloseRequest(std::string_view payload) {
    Fields fields(payload);
    CloseRequest message;
    if (!fields.kind(Kind::close) || !fields.u32(message.handle)) {
        return std::nullopt;
    }
    return finish(fields, std::move(message));
}

// Builds the reply the request's kind expects, carrying only the status and no data. An empty
// request, or any kind not listed, gets a Closed reply.
std::string refusal(std::string_view request, Status status) {
    switch (kindOf(request).value_or(Kind::close)) {
        case Kind::list:
            return encode(Listing{status, {}, 0});
        case Kind::open:
        case Kind::open_entry:
            return encode(Opened{status, 0, 0, {}});
        case Kind::read:
            return encode(Data{status, {}});
        default:
            return encode(Closed{status});
    }
}

// Writes only the frame's length prefix and the Data fields before the bytes. Sending `length`
// bytes after it gives the same stream as frame(encode(Data{status, bytes})). For 10 bytes the
// frame length is 1+1+4+10 = 16.
std::string dataFrameHeader(Status status, std::size_t length) {
    std::string out;
    putU32(out, static_cast<std::uint32_t>(1 + 1 + 4 + length));
    putU8(out, static_cast<std::uint8_t>(Kind::data));
    putU8(out, static_cast<std::uint8_t>(status));
    putU32(out, static_cast<std::uint32_t>(length));
    return out;
}

// The prefix counts only the payload, not its own 4 bytes.
std::string frame(std::string_view payload) {
    std::string out;
    out.reserve(4 + payload.size());
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

// Moves the unread bytes [start_, used_) to the front, so the room past used_ is contiguous.
void FrameReader::compact() {
    if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(used_), buffer_.begin());
        used_ -= start_;
        start_ = 0;
    }
}

void FrameReader::append(std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), reserve(bytes.size()));
    commit(bytes.size());
}

// The buffer only grows: bytes past used_ are room, so a read into it costs no clearing.
char* FrameReader::reserve(std::size_t size) {
    compact();
    if (buffer_.size() < used_ + size) {
        buffer_.resize(used_ + size);
    }
    reserved_ = size;
    return buffer_.data() + used_;
}

void FrameReader::commit(std::size_t arrived) {
    // The count is clamped to what was reserved, and commit() without reserve() adds nothing.
    used_ += std::min(arrived, reserved_);
    reserved_ = 0;
}

std::optional<std::string_view> FrameReader::nextView() {
    const std::size_t available = used_ - start_;
    if (broken_ || available < 4) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[start_ + i]))
                  << (8 * i);
    }
    // A length past kMaxPayload marks the stream broken for good, and every later call returns
    // nothing.
    if (length > kMaxPayload) {
        broken_ = true;
        return std::nullopt;
    }
    // An incomplete frame is left in place: with 10 bytes available and a length of 8, 12 are
    // needed, so nothing is consumed until more arrive.
    if (available - 4 < length) {
        return std::nullopt;
    }
    const std::string_view payload(buffer_.data() + start_ + 4, length);
    // Consuming the prefix and the payload moves start_ to the next frame. The view stays valid
    // until the next reserve() or append().
    start_ += 4 + static_cast<std::size_t>(length);
    return payload;
}

std::optional<std::string> FrameReader::next() {
    if (std::optional<std::string_view> payload = nextView()) {
        // Copies the payload so that it outlives later appends.
        return std::string(*payload);
    }
    return std::nullopt;
}

}  // namespace vorlin::image
