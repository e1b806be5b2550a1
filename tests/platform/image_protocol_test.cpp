// The image reader's frames and messages: what decodes, and what a hostile reader cannot make
// the client believe.
#include <gtest/gtest.h>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::image {
namespace {

TEST(ImageProtocol, EveryMessageSurvivesARoundTrip) {
    // The explicit length of 5 keeps the embedded NUL and the bytes after it; without it the
    // string would stop at "a". The non-ASCII byte and the backslash mean text fields must travel
    // as raw bytes.
    const std::string binaryName("a\0\xE9\\b", 5);
    EXPECT_EQ(decodeReady(encode(Ready{Status::no_file_system, "why"})),
              (Ready{Status::no_file_system, "why"}));
    // The entries cover an empty name, a value needing 48 bits, a placed entry with no runs, and
    // runs with offsets past 32 bits. The last field has its top bit set, so all 64 bits must
    // survive.
    const Listing listing{Status::ok,
                          {{"WINDOWS", 16, 0, 0, false, {}},
                           {binaryName, 6, 0xFFFFFFFFFFFFull, 0, false, {}},
                           {"", 0, 1, 0, false, {}},
                           {"EMPTY", 0, 0, 3, true, {}},
                           {"PLACED", 0, 300, 4, true, {{0, 1ull << 35, 100}, {100, 512, 200}}}},
                          0x8000000000000123ull};
    EXPECT_EQ(decodeListing(encode(listing)), listing);
    EXPECT_EQ(decodeOpened(encode(Opened{Status::ok, 7, 1ull << 40, {}})),
              (Opened{Status::ok, 7, 1ull << 40, {}}));
    const Opened withRuns{Status::ok, 2, 300, {{0, 1ull << 35, 100}, {100, 512, 200}}};
    EXPECT_EQ(decodeOpened(encode(withRuns)), withRuns);
    EXPECT_EQ(decodeData(encode(Data{Status::ok, binaryName})), (Data{Status::ok, binaryName}));
    EXPECT_EQ(decodeClosed(encode(Closed{Status::bad_request})), (Closed{Status::bad_request}));
    EXPECT_EQ(decodeListRequest(encode(ListRequest{binaryName})), (ListRequest{binaryName}));
    EXPECT_EQ(decodeOpenRequest(encode(OpenRequest{"\\x"})), (OpenRequest{"\\x"}));
    EXPECT_EQ(decodeReadRequest(encode(ReadRequest{3, 1ull << 33, 32767})),
              (ReadRequest{3, 1ull << 33, 32767}));
    EXPECT_EQ(decodeCloseRequest(encode(CloseRequest{9})), (CloseRequest{9}));
}

// Header plus bytes must equal the framed Data message, so a sender may write the header and the
// bytes separately and still produce the same frame. Sizes 0, 1 and 70000 cover an empty body and
// one longer than 65535 bytes.
TEST(ImageProtocol, DataWrittenInTwoPiecesIsTheSameFrame) {
    for (const std::string& bytes : {std::string(), std::string("x"), std::string(70000, 'y')}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(dataFrameHeader(Status::ok, bytes.size()) + bytes,
                  frame(encode(Data{Status::ok, bytes})));
        // decodeDataView must report the same status and bytes as decodeData, checked here with a
        // status other than ok.
        const std::string payload = encode(Data{Status::read_error, bytes});
        const std::optional<DataView> view = decodeDataView(payload);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->status, Status::read_error);
        EXPECT_EQ(view->bytes, bytes);
    }
}

TEST(ImageProtocol, MalformedRepliesDoNotDecode) {
    const std::string listing = encode(Listing{Status::ok, {{"NAME", 0, 5, 0, false, {}}}});
    std::string hugeCount = encode(Listing{Status::ok, {}});
    // Byte 0 holds the kind and byte 1 the status, as the bad-status case also relies on. The four
    // bytes at offset 10 get a count that the rest of the payload cannot hold.
    hugeCount.replace(10, 4, "\xFF\xFF\xFF\x7F");  // after kind, status and identity
    std::string longName = encode(Data{Status::ok, "abc"});
    // The length field right after kind and status is set larger than the three text bytes that
    // follow it.
    longName.replace(2, 4, "\x10\x00\x00\x00");
    std::string badStatus = encode(Closed{Status::ok});
    badStatus[1] = '\x77';
    struct Case {
        const char* what;
        std::string payload;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut short", listing.substr(0, listing.size() - 1)},
        {"trailing bytes", listing + "x"},
        {"a count larger than the bytes", hugeCount},
        {"a text longer than the payload", longName},
        {"an unknown status", badStatus},
        {"another kind", encode(Opened{Status::ok, 1, 2, {}})},
    };
    // Every case must fail in all four decoders. Each decoder therefore rejects lengths, leftover
    // bytes and another message kind on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeListing(c.payload));
        EXPECT_FALSE(decodeData(c.payload));
        EXPECT_FALSE(decodeDataView(c.payload));
        EXPECT_FALSE(decodeClosed(c.payload));
    }
}

// Places come with a listing only in the bounds the client reads them in.
TEST(ImageProtocol, ListedPlacesDecodeOnlyWithinTheirBound) {
    // The entry starts with exactly kMaxListedRuns runs, which must decode; one more run is added
    // below for the first failing case.
    ListedEntry entry{"NAME", 0,    5,
                      7,      true, std::vector<image::Run>(kMaxListedRuns, image::Run{0, 0, 1})};
    const std::string most = encode(Listing{Status::ok, {entry}});
    EXPECT_TRUE(decodeListing(most));
    entry.runs.push_back({0, 0, 1});
    std::string notPlaced = encode(Listing{Status::ok, {{"NAME", 0, 5, 7, false, {}}}});
    std::string badFlag = notPlaced;
    // With placed false and no runs, the placed flag is the payload's last byte.
    badFlag[badFlag.size() - 1] = '\x02';
    struct Case {
        const char* what;
        std::string payload;
    };
    const Case cases[] = {
        {"more runs than a listed file may have", encode(Listing{Status::ok, {entry}})},
        {"a placed flag that is neither 0 nor 1", badFlag},
        {"runs cut short", most.substr(0, most.size() - 1)},
        {"runs left out", notPlaced.substr(0, notPlaced.size() - 1) + "\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeListing(c.payload));
    }
}

TEST(ImageProtocol, FramesArriveWholeWhateverTheChunks) {
    const std::string first = encode(Data{Status::ok, std::string(70000, 'x')});
    const std::string second = encode(Closed{Status::ok});
    const std::string stream = frame(first) + frame(second);
    // Chunks of 1 and 3 bytes split headers and payloads at arbitrary positions. Chunks of 4096
    // spread the 70000-byte frame over many reads, and one chunk can end one frame and start the
    // next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        SCOPED_TRACE(chunk);
        // Appended, and read into reserved room of more than arrives, as from a socket.
        for (const bool reserved : {false, true}) {
            FrameReader reader;
            std::vector<std::string> payloads;
            for (std::size_t at = 0; at < stream.size(); at += chunk) {
                const std::string_view piece = std::string_view(stream).substr(at, chunk);
                if (reserved) {
                    // Reserving 100 bytes more than is copied checks that commit counts only the
                    // bytes written, not the whole reserved room.
                    char* room = reader.reserve(piece.size() + 100);
                    std::copy(piece.begin(), piece.end(), room);
                    reader.commit(piece.size());
                } else {
                    reader.append(piece);
                }
                // After each piece, every complete frame is drained, since one piece can finish
                // more than one frame. Each view is copied into a std::string at once.
                while (std::optional<std::string_view> payload = reader.nextView()) {
                    payloads.emplace_back(*payload);
                }
            }
            EXPECT_EQ(payloads, (std::vector<std::string>{first, second}));
            EXPECT_FALSE(reader.broken());
        }
    }
    // A header of four 0xFF bytes must not leave the reader waiting for more input: next yields
    // nothing and broken() turns true.
    FrameReader hostile;
    hostile.append("\xFF\xFF\xFF\xFF");
    EXPECT_FALSE(hostile.next());
    EXPECT_TRUE(hostile.broken());
}

// refusal answers with the reply kind that matches the request, carrying the given status and
// empty fields. A payload that is none of the encoded requests is answered as Closed.
TEST(ImageProtocol, RefusalsAnswerInTheRequestsOwnKind) {
    EXPECT_EQ(decodeListing(refusal(encode(ListRequest{"\\"}), Status::no_file_system)),
              (Listing{Status::no_file_system, {}}));
    EXPECT_EQ(decodeOpened(refusal(encode(OpenRequest{"\\"}), Status::not_found)),
              (Opened{Status::not_found, 0, 0, {}}));
    EXPECT_EQ(decodeData(refusal(encode(ReadRequest{1, 0, 1}), Status::read_error)),
              (Data{Status::read_error, {}}));
    EXPECT_EQ(decodeClosed(refusal("\x63junk", Status::bad_request)),
              (Closed{Status::bad_request}));
}

}  // namespace
}  // namespace vorlin::image
