#pragma once
// The conversation between the image drive (image_drive/client/image_reader_client.h) and the
// reader process vorlin-image-reader, over the reader's standard input and output.
//
// Every message is a frame: a 32-bit little-endian payload length, then the payload. A payload
// starts with one byte that names its kind; numbers are little-endian, texts are a 32-bit length
// and their bytes. The reader speaks first, with `ready`; after that it answers each request
// with exactly one reply, in order:
//
//   list  path                     -> listing  status, folder identity, count,
//                                              count x (name, attributes, size, address,
//                                              placed, [runs: count, count x run])
//   open  path                     -> opened   status, handle, size, count,
//                                              count x (file offset, image offset, length)
//   open_entry address             -> opened   (as for open)
//   read  handle, offset, length   -> data     status, bytes (at most `length`, fewer at the end;
//                                              with read_error, those read before the failure)
//   close handle                   -> closed   status
//
// Paths are Windows paths inside the file system without a drive ("\windows\user.dat", "\" for
// the root), as byte texts; the reader folds A-Z for lookups. A listed name never holds a
// backslash or a slash: the reader shows them as U+F05C and U+F02F, as Wine shows characters that
// Windows forbids in names, so that a path always splits where the listing says. Every listed
// entry has an address, which opens exactly that entry (`open_entry`) without any lookup by
// name: the way to open what a listing named. Where the client may read a file's bytes from the
// image file itself (image_places.h), a listed file may also come with its places (`placed`,
// then its runs, as `opened` gives them; at most kMaxListedRuns), so that opening it costs no
// request at all. The client never trusts a reply:
// every decoder checks lengths, counts and the kind, and a reply that does not decode is a
// reader failure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::image {

// Largest payload either side accepts; a length above it is a protocol fault.
inline constexpr std::uint32_t kMaxPayload = 16u << 20;
// Largest `read` the client asks for; the reader caps a larger one to this.
inline constexpr std::uint32_t kMaxReadLength = 1u << 20;

enum class Kind : std::uint8_t {
    ready = 1,
    list = 2,
    listing = 3,
    open = 4,
    opened = 5,
    read = 6,
    data = 7,
    close = 8,
    closed = 9,
    open_entry = 10,
};

enum class Status : std::uint8_t {
    ok = 0,
    not_found = 1,
    not_a_folder = 2,
    is_a_folder = 3,
    read_error = 4,
    bad_request = 5,
    unreadable_image = 6,
    no_file_system = 7,
    compressed_volume = 8,
    too_many_open = 9,
};

// Where a piece of a file's data lies in the image file itself.
struct Run {
    std::uint64_t fileOffset = 0;
    std::uint64_t imageOffset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

// Most runs a listed file comes with; a file in more pieces is opened by a request, which gives
// them all.
inline constexpr std::uint32_t kMaxListedRuns = 16;

struct ListedEntry {
    std::string name;             // a path component as a byte text
    std::uint8_t attributes = 0;  // Windows attribute bits, kAttrDirectory for a folder
    std::uint64_t size = 0;
    std::uint64_t address = 0;  // opens this entry (OpenEntryRequest); the reader's own number
    // A file whose bytes all lie in the image file at `runs` (none for an empty one), read from
    // there without opening it through the reader.
    bool placed = false;
    std::vector<Run> runs;
    friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

// Which file the reader opened as the image, so that the client reads the same one directly: by
// name it may since lead to another (the image renamed over, or replaced).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct Ready {
    Status status = Status::ok;
    std::string description;  // what was opened ("FAT32 at byte 32256"), or why not
    FileIdentity image{};     // all zero when no image file was opened
    friend bool operator==(const Ready&, const Ready&) = default;
};

struct Listing {
    Status status = Status::ok;
    std::vector<ListedEntry> entries;
    // Equal for two paths to the same folder (a damaged FAT may link a folder into itself), so
    // that a walk can enter each folder once.
    std::uint64_t identity = 0;
    friend bool operator==(const Listing&, const Listing&) = default;
};

struct Opened {
    Status status = Status::ok;
    std::uint32_t handle = 0;
    std::uint64_t size = 0;
    // For a raw image of one file or a VHD, where the file's bytes lie in the image file, so that
    // the client can read them there without the round trip (image_places.h); empty when they
    // must come through `read`.
    std::vector<Run> runs;
    friend bool operator==(const Opened&, const Opened&) = default;
};

struct Data {
    Status status = Status::ok;
    std::string bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

struct Closed {
    Status status = Status::ok;
    friend bool operator==(const Closed&, const Closed&) = default;
};

struct ListRequest {
    std::string path;
    friend bool operator==(const ListRequest&, const ListRequest&) = default;
};
struct OpenRequest {
    std::string path;
    friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};
struct OpenEntryRequest {
    std::uint64_t address = 0;  // as a listing gave it
    friend bool operator==(const OpenEntryRequest&, const OpenEntryRequest&) = default;
};
struct ReadRequest {
    std::uint32_t handle = 0;
    std::uint64_t offset = 0;  // 0-based
    std::uint32_t length = 0;
    friend bool operator==(const ReadRequest&, const ReadRequest&) = default;
};
struct CloseRequest {
    std::uint32_t handle = 0;
    friend bool operator==(const CloseRequest&, const CloseRequest&) = default;
};

// Payloads (without the frame's length).
std::string encode(const Ready& message);
std::string encode(const Listing& message);
std::string encode(const Opened& message);
std::string encode(const Data& message);
std::string encode(const Closed& message);
std::string encode(const ListRequest& message);
std::string encode(const OpenRequest& message);
std::string encode(const OpenEntryRequest& message);
std::string encode(const ReadRequest& message);
std::string encode(const CloseRequest& message);

// Nullopt when the payload is not exactly one well-formed message of that kind.
std::optional<Ready> decodeReady(std::string_view payload);
std::optional<Listing> decodeListing(std::string_view payload);
std::optional<Opened> decodeOpened(std::string_view payload);
std::optional<Data> decodeData(std::string_view payload);
std::optional<Closed> decodeClosed(std::string_view payload);

// The kind of a request payload, for the reader's dispatch; nullopt for an empty payload.
std::optional<Kind> kindOf(std::string_view payload);
std::optional<ListRequest> decodeListRequest(std::string_view payload);
std::optional<OpenRequest> decodeOpenRequest(std::string_view payload);
std::optional<OpenEntryRequest> decodeOpenEntryRequest(std::string_view payload);
std::optional<ReadRequest> decodeReadRequest(std::string_view payload);
std::optional<CloseRequest> decodeCloseRequest(std::string_view payload);

// The reply of a request's kind carrying only `status` (a `closed` reply for a request of no
// known kind): the answer when nothing can be looked up.
std::string refusal(std::string_view request, Status status);

// A `data` reply whose bytes are not copied out of the payload they lie in.
struct DataView {
    Status status = Status::ok;
    std::string_view bytes;
};
std::optional<DataView> decodeDataView(std::string_view payload);

// The frame around a payload: its length, then the payload.
std::string frame(std::string_view payload);

// What goes before `length` bytes of data to make the frame of a `data` reply with them; the
// reader writes the two pieces without joining them.
std::string dataFrameHeader(Status status, std::size_t length);

// Cuts frames off the front of a byte stream as they complete.
class FrameReader {
  public:
    void append(std::string_view bytes);
    // Room for `size` more bytes at the end of the stream, to read into; commit() says how many
    // arrived. Nothing else may be called between the two.
    char* reserve(std::size_t size);
    void commit(std::size_t arrived);

    // The next whole payload, or nullopt when more bytes are needed. A length above
    // kMaxPayload makes the stream broken for good. nextView() gives it without a copy, valid
    // until the next call of any member.
    std::optional<std::string> next();
    std::optional<std::string_view> nextView();
    bool broken() const { return broken_; }

  private:
    void compact();

    std::vector<char> buffer_;
    std::size_t used_ = 0;      // bytes of buffer_ that hold the stream
    std::size_t start_ = 0;     // where the bytes not yet taken begin
    std::size_t reserved_ = 0;  // bytes at the end that reserve() added and commit() settles
    bool broken_ = false;
};

}  // namespace vorlin::image
