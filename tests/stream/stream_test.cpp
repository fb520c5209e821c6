// The block parser and the picture report: the report of small files byte for
// byte, files cut at every length, and blocks that straddle the buffer's end.
#include "gif/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/lzw.h"
#include "store/line_store.h"
#include "tests/support/pictures.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::FaultFileSystem;
using test_support::PlaxSession;
using test_support::ScratchDir;
using test_support::screen_picture;

using test_support::BANNER;

// An image of a counting pattern of three indices.
gif_writer::Image image(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
    // Indices run on from row to row: with width 8, row 1 starts at 8 % 3 = 2. Index 2 lies
    // outside the two-colour tables used by many cases, which must not disturb either mode.
    return test_support::placed_image(left, top, width, height, 2,
                                      [width](int x, int y) { return (y * width + x) % 3; });
}

gif_writer::Extension extension(uint8_t label, std::vector<std::vector<uint8_t>> sub_blocks) {
    gif_writer::Extension result;
    result.label = label;
    result.sub_blocks = std::move(sub_blocks);
    return result;
}

// Puts bytes between blocks as they stand, for streams that a well-formed block cannot express,
// such as a stray zero or an early trailer.
gif_writer::Raw raw(std::vector<uint8_t> bytes) {
    gif_writer::Raw result;
    result.bytes = std::move(bytes);
    return result;
}

std::vector<uint8_t> counting(int count, int from = 0) {
    std::vector<uint8_t> bytes;
    // Values wrap at 256, so a long sub-block that starts high goes on from 0. A count above 255
    // would not fit the single length byte of a GIF sub-block.
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(from + i));
    return bytes;
}

// The report of one extension, made from its description.
std::string extension_report(const gif_writer::Extension& block) {
    char text[32];
    // No newline follows the code. It comes from the first data byte, so an extension without
    // sub-blocks leaves its line open and the next block's text continues on it.
    std::snprintf(text, sizeof text, "Function Code: %2X", block.label);
    std::string report = text;
    for (const auto& sub_block : block.sub_blocks) {
        for (size_t i = 0; i < sub_block.size(); ++i) {
            // Each line of sixteen bytes begins with a newline and each sub-block ends with one.
            // Two sub-blocks therefore have an empty line between them, and 17 bytes give a full
            // line and a line of one.
            if (i % 16 == 0) report += "\n";
            std::snprintf(text, sizeof text, "%2X ", sub_block[i]);
            report += text;
        }
        report += "\n";
    }
    return report;
}

struct RunResult {
    int exit_code;
    std::string out;
    bool spill_file_left;
};

// One in-process run of "plax picture SWITCHES" on these bytes.
RunResult run_on(const std::vector<uint8_t>& bytes, const std::vector<std::string>& switches,
                 FaultFileSystem* files = nullptr) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), bytes);
    PlaxSession session(files);
    std::vector<std::string> arguments = {"picture"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    int code = session.run(arguments);
    // The decoding time is taken out so that the output of separate runs can be compared as exact
    // strings.
    std::string out = test_support::without_decoding_time(session.out());
    // The spill file is looked for while the session and the directory still exist, so it is the
    // run's own cleanup that is judged and not that of the destructors.
    return {code, out, test_support::file_exists(dir.file("raster.tmp"))};
}

struct ReportCase {
    const char* name;
    // Builds the picture afresh on each call, as both tests of the suite encode it for themselves.
    std::function<gif_writer::Gif()> make;
    std::string report;  // everything before the banner
    int images;          // image blocks the parser reaches
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

const ReportCase REPORT_CASES[] = {
    {"global_table",
     [] {
         auto gif = screen_picture(8, 2, 4);
         gif.blocks.push_back(image(0, 0, 8, 2));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 4 colors\n"
     " Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"local_table_only",
     [] {
         // The report gives the size of the global table alone: the four local colours leave the
         // screen line at 0 colors.
         auto gif = screen_picture(10, 5, 0);
         auto picture = image(3, 1, 4, 1);
         picture.local_table = gif_writer::gray_table(4);
         gif.blocks.push_back(picture);
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 10*5 with 0 colors\n"
     " Image: 4 by 1, origin at 3,1 \n\n",
     1},
    {"global_and_local_256_colors",
     [] {
         // The second image is found only if the first one's 768 bytes of local table and all of
         // its data sub-blocks are passed over exactly.
         auto gif = screen_picture(640, 480, 256);
         auto picture = image(600, 470, 40, 10);
         picture.local_table = gif_writer::gray_table(256);
         picture.min_code_size = 8;
         gif.blocks.push_back(picture);
         gif.blocks.push_back(image(1, 2, 3, 4));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 640*480 with 256 colors\n"
     " Image: 40 by 10, origin at 600,470 \n\n"
     " Image: 3 by 4, origin at 1,2 \n\n",
     2},
    {"graphic_control_extension",
     [] {
         // The delay is stored low byte first, so 0x1234 is reported as 34 12, between the flags
         // and the transparent index.
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(gif_writer::graphic_control(0x05, 0x1234, 7));
         gif.blocks.push_back(image(0, 0, 8, 2));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     "Function Code: F9\n 5 34 12  7 \n Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"sub_block_of_17_bytes",
     [] {
         // Bytes 0x0E to 0x1E: sixteen fill the first line, up to 1D, and 1E stands on a line of
         // its own. Values below 0x10 are padded with a space, not a zero.
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(extension(0xFE, {counting(17, 0x0E)}));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     "Function Code: FE\n E  F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D \n1E \n",
     0},
    {"two_sub_blocks",
     [] {
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(extension(0xFF, {{0xAB, 0xCD}, {0x01}}));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     "Function Code: FF\nAB CD \n\n 1 \n",
     0},
    {"extension_without_sub_blocks",
     [] {
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(extension(0x01, {}));
         gif.blocks.push_back(image(0, 0, 8, 2));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     "Function Code:  1 Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"zero_byte_where_an_introducer_belongs",
     [] {
         // A zero byte is not skipped as padding. It ends the stream, so the second image is
         // neither reported nor counted.
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(image(0, 0, 8, 2));
         gif.blocks.push_back(raw({0x00}));
         gif.blocks.push_back(image(0, 0, 8, 2));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     " Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"nothing_after_the_trailer",
     [] {
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(image(0, 0, 8, 2));
         gif.blocks.push_back(raw({0x3B}));
         gif.blocks.push_back(image(0, 0, 8, 2));
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     " Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"no_trailer",
     [] {
         // The end of the file serves as the trailer, and nothing in the report tells the two
         // apart.
         auto gif = screen_picture(8, 2, 2);
         gif.blocks.push_back(image(0, 0, 8, 2));
         gif.trailer = false;
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n"
     " Image: 8 by 2, origin at 0,0 \n\n",
     1},
    {"signature_is_not_checked",
     [] {
         auto gif = screen_picture(3, 1, 2);
         gif.signature = "XYZ87a";
         gif.blocks.push_back(image(0, 0, 3, 1));
         return gif;
     },
     " File Signature: XYZ87a \n Logical Screen: 3*1 with 2 colors\n"
     " Image: 3 by 1, origin at 0,0 \n\n",
     1},
    {"interlaced_image_with_offset",
     [] {
         // The sizes and offsets use the top of the 16-bit range. Read as signed they would print
         // as negative numbers, 65000 as -536.
         auto gif = screen_picture(65535, 65535, 2);
         auto picture = image(65000, 64000, 9, 20);
         picture.interlaced = true;
         gif.blocks.push_back(picture);
         return gif;
     },
     " File Signature: GIF89a \n Logical Screen: 65535*65535 with 2 colors\n"
     " Image: 9 by 20, origin at 65000,64000 \n\n",
     1},
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, IsPrintedByteForByteThenTheBanner) {
    const ReportCase& c = GetParam();
    RunResult run = run_on(gif_writer::encode(c.make()), {"/?"});
    EXPECT_EQ(run.exit_code, plax::EXIT_NORMAL);
    // The whole output is compared, so a stray character before, between or after the blocks fails
    // the case.
    EXPECT_EQ(run.out, c.report + BANNER);
    EXPECT_FALSE(run.spill_file_left);
}

TEST_P(Report, DisplayModeParsesTheSameImages) {
    const ReportCase& c = GetParam();
    // The same bytes go through display mode, where the count of images shows that parsing stops
    // at the same block as in report mode. Images that lie off the visible screen must not upset
    // the run either.
    RunResult run = run_on(gif_writer::encode(c.make()), {});
    EXPECT_EQ(run.exit_code, plax::EXIT_NORMAL);
    // One newline per image begun, then the bell that precedes the key loop.
    EXPECT_EQ(run.out.substr(0, size_t(c.images) + 1), std::string(size_t(c.images), '\n') + "\a");
    EXPECT_FALSE(run.spill_file_left);
}

INSTANTIATE_TEST_SUITE_P(Stream, Report, testing::ValuesIn(REPORT_CASES),
                         [](const testing::TestParamInfo<ReportCase>& info) {
                             return std::string(info.param.name);
                         });

// The parser leaves its results in globals that outlive the run, so they are read after it has
// ended. With two images, the descriptor and code size that remain are those of the second.
TEST(Stream, ImageDescriptorColourTablesAndCodeSizeAreStored) {
    auto gif = screen_picture(300, 200, 4);
    gif.background = 3;
    gif.aspect = 0x31;
    gif.global_table->colors[1] = {10, 20, 30};
    auto first = image(1, 2, 30, 4);
    first.local_table = gif_writer::gray_table(8);
    first.local_table->colors[7] = {7, 8, 9};
    auto second = image(5, 6, 7, 8);
    second.min_code_size = 3;
    second.interlaced = true;
    gif.blocks.push_back(first);
    gif.blocks.push_back(second);

    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), gif_writer::encode(gif));
    PlaxSession session;
    ASSERT_EQ(session.run({"picture", "/?"}), plax::EXIT_NORMAL);
    EXPECT_EQ(plax::screen_descriptor.width, 300);
    EXPECT_EQ(plax::screen_descriptor.height, 200);
    EXPECT_EQ(plax::screen_descriptor.background, 3);
    EXPECT_EQ(plax::screen_descriptor.aspect, 0x31);
    EXPECT_EQ(plax::global_map.count, 4);
    // Red and blue are checked with different values, so a table stored in another component order
    // is noticed.
    EXPECT_EQ(plax::global_map.rgb[1][0], 10);
    EXPECT_EQ(plax::global_map.rgb[1][2], 30);
    // The last image had no local table; the earlier one's colours stay behind.
    EXPECT_EQ(plax::local_map.count, 0);
    EXPECT_EQ(plax::local_map.rgb[7][1], 8);
    EXPECT_EQ(plax::image_descriptor.left, 5);
    EXPECT_EQ(plax::image_descriptor.top, 6);
    EXPECT_EQ(plax::image_descriptor.width, 7);
    EXPECT_EQ(plax::image_descriptor.height, 8);
    EXPECT_EQ(plax::image_descriptor.packed & plax::IMAGE_INTERLACED, plax::IMAGE_INTERLACED);
    EXPECT_EQ(plax::min_code_size, 3);
    EXPECT_EQ(plax::input_buffer.fd, -1);  // the picture file was closed
}

// A file with every kind of block, for the truncation tests.
std::vector<uint8_t> small_file() {
    // Together the blocks give a cut every kind of place to fall: a control extension, two
    // sub-blocks in a row, images with and without a local table, and an empty extension last. The
    // small data sub-blocks multiply the length bytes that can be the last one delivered.
    auto gif = screen_picture(20, 12, 4);
    gif.blocks.push_back(gif_writer::graphic_control(0x04, 10, 0));
    gif.blocks.push_back(extension(0xFE, {counting(20), counting(3)}));
    auto first = image(2, 1, 10, 6);
    first.encoding.sub_block_sizes = {7};
    gif.blocks.push_back(first);
    auto second = image(0, 4, 12, 5);
    second.interlaced = true;
    second.local_table = gif_writer::gray_table(4);
    second.encoding.sub_block_sizes = {3};
    gif.blocks.push_back(second);
    gif.blocks.push_back(extension(0x01, {}));
    return gif_writer::encode(gif);
}

// Reads that fill the rest of the caller's buffer with a poison byte show any
// use of bytes the file did not deliver: the output would change with it.
TEST(Stream, AFileCutAtAnyLengthEndsCleanlyAndReadsOnlyWhatWasDelivered) {
    const std::vector<uint8_t> whole = small_file();
    const std::string full_report = run_on(whole, {"/?"}).out;
    std::string previous;
    // Both ends count: length 0 is an empty file and the last round is the whole file, whose
    // report must equal full_report.
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(whole.size()));
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        for (const std::vector<std::string>& switches :
             {std::vector<std::string>{"/?"}, std::vector<std::string>{}}) {
            std::string first_out;
            // 0x2C and 0x21 are the bytes that introduce an image and an extension. A parser that
            // ran past the delivered bytes would take them for new blocks, while 0x00 would make
            // it stop.
            for (uint8_t poison : {0x00, 0x2C, 0x21, 0xFF}) {
                FaultFileSystem files;
                files.poison_reads = true;
                files.poison = poison;
                RunResult run = run_on(cut, switches, &files);
                ASSERT_EQ(run.exit_code, plax::EXIT_NORMAL);
                ASSERT_FALSE(run.spill_file_left);
                ASSERT_TRUE(run.out.ends_with(BANNER));
                // The first poison supplies the reference, so its own comparison is trivial and
                // the other three are held against it.
                if (poison == 0x00) first_out = run.out;
                ASSERT_EQ(run.out, first_out) << "poison " << int(poison);
            }
            if (switches.empty()) continue;
            // What a shorter file reports, a longer one reports first.
            std::string report = first_out.substr(0, first_out.size() - BANNER.size());
            // The limit is the 13 header bytes plus four colours of three bytes. Shorter files may
            // report missing header fields as zeros, which is no prefix of the full report. At
            // length 25 previous comes from length 24, so that report has to fit as well.
            if (length >= 13 + 12) {
                ASSERT_TRUE(full_report.starts_with(report)) << report;
                ASSERT_TRUE(report.starts_with(previous)) << report;
            }
            previous = report;
        }
    }
}

TEST(Stream, AFileShorterThanItsHeaderReportsWhatWasDeliveredAndZeros) {
    // With nothing delivered the signature prints as an empty string, which leaves two spaces in a
    // row, and the numbers are all zero.
    RunResult empty = run_on({}, {"/?"});
    EXPECT_EQ(empty.exit_code, plax::EXIT_NORMAL);
    EXPECT_EQ(empty.out, " File Signature:  \n Logical Screen: 0*0 with 0 colors\n" + BANNER);

    // Signature and width delivered, the height's second byte missing.
    RunResult cut = run_on({'G', 'I', 'F', '8', '7', 'a', 0x40, 0x01, 0x2C}, {"/?"});
    EXPECT_EQ(cut.exit_code, plax::EXIT_NORMAL);
    // The width is 0x0140 = 320. Of the height only the low byte 0x2C arrived and the high byte
    // counts as zero, which gives 44. The missing flags byte means no colour table.
    EXPECT_EQ(cut.out,
              " File Signature: GIF87a \n Logical Screen: 320*44 with 0 colors\n" + BANNER);
}

TEST(Stream, AGlobalTableCutShortKeepsItsCountAndEndsTheStream) {
    auto gif = screen_picture(8, 2, 256);
    gif.blocks.push_back(image(0, 0, 8, 2));
    std::vector<uint8_t> bytes = gif_writer::encode(gif);
    // 300 table bytes are 100 whole colours, entries 0 to 99. The last delivered byte is thus the
    // third component of entry 99, and entry 100 must be zero, although the count stays at 256.
    bytes.resize(13 + 300);
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), bytes);
    PlaxSession session;
    ASSERT_EQ(session.run({"picture", "/?"}), plax::EXIT_NORMAL);
    EXPECT_EQ(session.out(),
              " File Signature: GIF89a \n Logical Screen: 8*2 with 256 colors\n" + BANNER);
    EXPECT_EQ(plax::global_map.rgb[99][2], bytes[13 + 299]);
    EXPECT_EQ(plax::global_map.rgb[100][0], 0);
}

// Blocks placed so that the end of the first 8192 bytes falls at every byte of
// an extension's sub-blocks, an image's fixed part and colour table, its data
// and the extension after it: the report must be the same as for any file.
TEST(Stream, BlocksThatStraddleTheEndOfTheBufferAreReadWhole) {
    // Nearly fills the buffer, so that a small pad in front is enough to move the buffer's end
    // across the blocks.
    gif_writer::Extension big = extension(0xFE, {});
    for (int i = 0; big.sub_blocks.size() < 31; ++i)
        big.sub_blocks.push_back(counting(255 - (i % 7), i));  // about 7800 bytes
    auto picture = image(1, 1, 30, 30);
    picture.local_table = gif_writer::gray_table(256);
    picture.encoding.sub_block_sizes = {5, 255, 1};
    gif_writer::Extension after = extension(0xFF, {counting(40), counting(1), counting(255)});

    for (int shift = 0; shift < 1400; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        gif_writer::Extension pad = extension(0x01, {});
        // Splits the pad into sub-blocks of at most 255 bytes: shift 300 gives 255 and 45, and
        // shift 0 gives an extension without any. A larger shift moves all later blocks towards
        // the end of the file.
        for (int left = shift; left > 0; left -= 255)
            pad.sub_blocks.push_back(counting(left < 255 ? left : 255));
        auto gif = screen_picture(40, 40, 0);
        gif.blocks = {pad, big, picture, after};
        // The expected text is built from the descriptions of the blocks and not from another run,
        // so it cannot share an error that depends on the buffer position.
        std::string expected = " File Signature: GIF89a \n Logical Screen: 40*40 with 0 colors\n" +
                               extension_report(pad) + extension_report(big) +
                               " Image: 30 by 30, origin at 1,1 \n\n" + extension_report(after);
        RunResult run = run_on(gif_writer::encode(gif), {"/?"});
        ASSERT_EQ(run.exit_code, plax::EXIT_NORMAL);
        ASSERT_EQ(run.out, expected + BANNER);
    }
}

TEST(Stream, AReadErrorEndsTheStreamLikeTheEndOfTheFile) {
    // Every read fails from the start, so the report is the same as for an empty file and the exit
    // code stays normal.
    FaultFileSystem files;
    files.fail_reads = true;
    RunResult run = run_on(small_file(), {"/?"}, &files);
    EXPECT_EQ(run.exit_code, plax::EXIT_NORMAL);
    EXPECT_EQ(run.out, " File Signature:  \n Logical Screen: 0*0 with 0 colors\n" + BANNER);
}

// A block cut by the end of the file ends the whole stream: what is left of
// it is never taken for further blocks (these leftovers would read as "!").
TEST(Stream, AFileThatEndsInsideABlockEndsTheWholeStream) {
    const std::string header = " File Signature: GIF89a \n Logical Screen: 8*2 with 2 colors\n";
    {
        auto gif = screen_picture(8, 2, 2);
        // The six data bytes are themselves a complete extension: introducer, label, a sub-block
        // of two bytes and a terminator. If parsing resumed inside them, a second function code
        // would be printed.
        gif.blocks.push_back(extension(0xFE, {{0x21, 0xFE, 0x02, 0x61, 0x62, 0x00}}));
        std::vector<uint8_t> bytes = gif_writer::encode(gif);
        bytes.resize(13 + 6 + 3 + 6);  // the sub-block's length byte (6) and its data
        bytes[13 + 6 + 2] = 0x21;      // now the sub-block claims 33 bytes
        RunResult run = run_on(bytes, {"/?"});
        EXPECT_EQ(run.exit_code, plax::EXIT_NORMAL);
        // The label was delivered and is printed. The incomplete sub-block adds nothing, neither
        // its six bytes nor a newline.
        EXPECT_EQ(run.out, header + "Function Code: FE" + BANNER);
    }
    {
        auto gif = screen_picture(8, 2, 2);
        // Left is 0x21, so the first byte of the cut descriptor would pass for an extension
        // introducer if the leftovers were parsed as a new block.
        gif.blocks.push_back(image(0x21, 0, 8, 2));
        std::vector<uint8_t> bytes = gif_writer::encode(gif);
        bytes.resize(13 + 6 + 1 + 5);  // the separator and 5 of the descriptor's 9 bytes
        RunResult run = run_on(bytes, {"/?"});
        EXPECT_EQ(run.exit_code, plax::EXIT_NORMAL);
        EXPECT_EQ(run.out, header + BANNER);
    }
}

// A file longer than the buffer, cut at every length around and beyond the
// first refill: sub-blocks and fixed parts cut after a refill are not read.
TEST(Stream, AFileCutAfterARefillReadsOnlyWhatWasDelivered) {
    gif_writer::Extension big = extension(0xFE, {});
    // The extension takes 2 + 32 * 251 + 1 = 8035 bytes. After the 13 header bytes the image
    // therefore starts at offset 8048, shortly before the buffer's end at 8192, and the first cut,
    // at 8000, falls in the last sub-block.
    for (int i = 0; big.sub_blocks.size() < 32; ++i) big.sub_blocks.push_back(counting(250, i));
    auto picture = image(1, 1, 30, 30);
    picture.local_table = gif_writer::gray_table(16);
    picture.encoding.sub_block_sizes = {9};
    auto gif = screen_picture(40, 40, 0);
    gif.blocks = {big, picture, extension(0xFF, {counting(40)})};
    const std::vector<uint8_t> whole = gif_writer::encode(gif);
    // A smaller file would let the test pass without a single cut after the refill.
    ASSERT_GT(whole.size(), 8192u);
    std::string previous;
    for (size_t length = 8000; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        std::string first_out;
        for (uint8_t poison : {0x00, 0x21, 0xFF}) {
            FaultFileSystem files;
            files.poison_reads = true;
            files.poison = poison;
            RunResult run = run_on(cut, {"/?"}, &files);
            ASSERT_EQ(run.exit_code, plax::EXIT_NORMAL);
            if (poison == 0x00) first_out = run.out;
            ASSERT_EQ(run.out, first_out) << "poison " << int(poison);
        }
        ASSERT_TRUE(first_out.starts_with(previous));
        // The banner is dropped because a longer file's report continues at the place where it
        // stood.
        previous = first_out.substr(0, first_out.size() - BANNER.size());
    }
}

// The decoder reaches the end code only if it is given every sub-block: a
// picture that is not interlaced stops being fed once it has filled the
// screen, an interlaced one is fed to its end, and report mode feeds nothing.
TEST(Stream, OnlyWhatCanBeSeenIsHandedToTheDecoder) {
    struct Case {
        const char* name;
        bool interlaced;
        uint16_t height;
        const char* mode;
        bool decoded_to_the_end;
    };
    // The heights are chosen around the 480 visible lines. An interlaced picture's last pass
    // carries the odd rows, so visible rows arrive until close to the end of the data, whatever
    // the height.
    for (const Case& c :
         {Case{"fits", false, 400, "", true}, Case{"taller_than_the_screen", false, 600, "", false},
          Case{"interlaced_and_taller", true, 600, "", true},
          Case{"report", false, 400, "/?", false}}) {
        SCOPED_TRACE(c.name);
        auto gif = screen_picture(8, c.height, 4);
        auto picture = image(0, 0, 8, c.height);
        picture.interlaced = c.interlaced;
        // Small sub-blocks leave several still to come when the screen is full. In one large
        // sub-block the end code could reach the decoder together with the last visible row.
        picture.encoding.sub_block_sizes = {16};
        gif.blocks.push_back(picture);
        ScratchDir dir;
        test_support::write_file(dir.file("picture.gif"), gif_writer::encode(gif));
        PlaxSession session;
        std::vector<std::string> arguments = {"picture"};
        if (*c.mode) arguments.push_back(c.mode);
        ASSERT_EQ(session.run(arguments), plax::EXIT_NORMAL);
        if (!*c.mode) {
            // The case of 600 rows means something only if the screen has fewer lines, so the mode
            // in use is checked first.
            ASSERT_EQ(plax::screen_info.lines, 480);
        }
        // The end code is the last code the decoder keeps when it is fed to the end. The report
        // case relies on a decoder that was fed nothing holding two different values here.
        EXPECT_EQ(plax::lzw_decoder.old_code == plax::lzw_decoder.end_code, c.decoded_to_the_end);
    }
}

}  // namespace
