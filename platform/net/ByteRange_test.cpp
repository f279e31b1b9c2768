/*
 * Runs one table of header values and file sizes through answerByteRange() and compares the kind
 * of answer and, for partial ones, the exact span. The rows cover clamping, suffixes, numbers
 * beyond 64 bits, merging, the piece limit, malformed text and empty files.
 */
#include "platform/net/ByteRange.h"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

using Kind = ByteRangeAnswer::Kind;

TEST(ByteRange, AnswersEachHeaderWithOneRangeAtMostTheFile) {
    constexpr uint64_t N = 200000;
    // 700 pieces that each ask for the full file would come to 140,000,000 bytes if sent one by
    // one; the count alone must make the header be ignored.
    std::string many = "bytes=";
    for (int i = 0; i < 700; ++i) many += (i ? "," : "") + std::string("0-199999");
    std::string tooManyPieces = "bytes=";
    // The <= makes 17 pieces, one over the limit, each well formed, so that nothing but their
    // number can cause the Whole answer.
    for (int i = 0; i <= kMaxByteRangePieces; ++i)
        tooManyPieces += (i ? "," : "") + std::to_string(i * 10) + "-" + std::to_string(i * 10 + 1);
    std::string justEnoughPieces = "bytes=";
    // Exactly 16 pieces, from 0-1 up to 150-151, which must merge into 0 to 151.
    for (int i = 0; i < kMaxByteRangePieces; ++i)
        justEnoughPieces += (i ? "," : "") + std::to_string(i * 10) + "-" + std::to_string(i * 10 + 1);

    // first and last are compared for Partial rows only; the zeros elsewhere are filler. A
    // 26-digit number saturates: as a start it lies past the file and cannot be met, as an end it
    // is clamped to 199999. For a file of size 0, "0-" is unsatisfiable but "-5" gets the whole
    // empty file.
    struct Case {
        std::string header;
        uint64_t size;
        Kind kind;
        uint64_t first, last;
    } cases[] = {
        {"", N, Kind::Whole, 0, 0},
        {"bytes=0-99", N, Kind::Partial, 0, 99},
        {"bytes=0-0", N, Kind::Partial, 0, 0},
        // An end past the end of the file is clamped to it.
        {"bytes=199990-200010", N, Kind::Partial, 199990, 199999},
        {"bytes=199999-", N, Kind::Partial, 199999, 199999},
        {"bytes=7-", N, Kind::Partial, 7, N - 1},
        // Suffixes: the last n bytes, all of them when n is larger.
        {"bytes=-500", N, Kind::Partial, N - 500, N - 1},
        {"bytes=-200000", N, Kind::Partial, 0, N - 1},
        {"bytes=-99999999999", N, Kind::Partial, 0, N - 1},
        // A start at or past the end cannot be met.
        {"bytes=200000-", N, Kind::Unsatisfiable, 0, 0},
        {"bytes=200000-200010", N, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", N, Kind::Unsatisfiable, 0, 0},
        {"bytes=9223372036854775807-", N, Kind::Unsatisfiable, 0, 0},
        {"bytes=99999999999999999999999999-", N, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-99999999999999999999999999", N, Kind::Partial, 0, N - 1},
        // Several pieces, overlapping or not, become the one span over them.
        {"bytes=0-9,20-29", N, Kind::Partial, 0, 29},
        {"bytes=50-99, 0-60", N, Kind::Partial, 0, 99},
        {"bytes=0-9,-10", N, Kind::Partial, 0, N - 1},
        {"bytes=0-9,300000-", N, Kind::Partial, 0, 9},
        {"bytes=300000-,400000-", N, Kind::Unsatisfiable, 0, 0},
        {many, N, Kind::Whole, 0, 0},
        {justEnoughPieces, N, Kind::Partial, 0, (kMaxByteRangePieces - 1) * 10 + 1},
        {tooManyPieces, N, Kind::Whole, 0, 0},
        {"bytes=0-9,,", N, Kind::Partial, 0, 9},
        {" bytes=1-2 ", N, Kind::Partial, 1, 2},
        {"Bytes=1-2", N, Kind::Partial, 1, 2},
        // Anything that does not read as a byte range is ignored.
        {"bytes=", N, Kind::Whole, 0, 0},
        {"bytes=,", N, Kind::Whole, 0, 0},
        {"bytes=5-4", N, Kind::Whole, 0, 0},
        {"bytes=-", N, Kind::Whole, 0, 0},
        {"bytes=a-b", N, Kind::Whole, 0, 0},
        {"bytes=1-2-3", N, Kind::Whole, 0, 0},
        {"bytes=+1-2", N, Kind::Whole, 0, 0},
        {"bytes=0x10-20", N, Kind::Whole, 0, 0},
        {"bytes=1-2,x", N, Kind::Whole, 0, 0},
        {"bytes 1-2", N, Kind::Whole, 0, 0},
        {"bytes = 1-2", N, Kind::Whole, 0, 0},
        {"items=1-2", N, Kind::Whole, 0, 0},
        {"bytes=1 - 2", N, Kind::Whole, 0, 0},
        // An empty file has no byte to send.
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=-5", 0, Kind::Whole, 0, 0},
        {"bytes=0-0", 1, Kind::Partial, 0, 0},
    };
    for (const auto& c : cases) {
        const auto a = answerByteRange(c.header, c.size);
        // Cut to 60 characters because the 700-piece header would flood a failure message.
        const std::string label = c.header.substr(0, 60) + " of " + std::to_string(c.size);
        // A wrong kind ends the test here, since comparing spans would then mean little.
        ASSERT_EQ(a.kind, c.kind) << label;
        if (c.kind != Kind::Partial) continue;
        EXPECT_EQ(a.first, c.first) << label;
        EXPECT_EQ(a.last, c.last) << label;
        // Holds for merged pieces too: however many overlap, the answer is no longer than the
        // file.
        EXPECT_LE(a.length(), c.size) << label;
    }
}

}  // namespace
}  // namespace net
