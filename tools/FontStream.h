// The compressed font stream the debug UI library's loader for compressed fonts reads: a 16-byte
// header (0x57 0xBC, two zero bytes, a zero 32-bit word, the decoded size and the window size,
// big-endian), then tokens that copy literal bytes or repeat earlier output, then the end mark
// 0x05 0xFA and the Adler-32 of the decoded bytes (big-endian).
//
// Contract: compress_font_stream encodes any block below 2 GB with a greedy hash-chain match
// finder over a 512 KB window; decoding its output gives the input byte for byte. The match
// finder looks at a bounded number of earlier places per position, so the time is linear in the
// size. decompress_font_stream is the checking reader the tests compare with: it refuses (false)
// a bad header, a token reaching before the start or past the decoded size, a missing end mark
// and a wrong checksum. Any thread; nothing is shared.
#pragma once
#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tarnel::tool {

constexpr u32 FontStreamWindow = 0x80000;
constexpr u32 FontStreamMaxSize = 0x7FFFFFFFu;

bool compress_font_stream(const u8* data, size_t size, std::vector<u8>* out);
// A whole TrueType or OpenType font: its signature (0x00010000, "OTTO" or "true"), a table
// directory inside the file and every table it lists inside the file. False with the reason in
// *why for anything else, a font cut short above all.
bool check_font_file(const u8* data, size_t size, std::string* why);
bool decompress_font_stream(const u8* data, size_t size, std::vector<u8>* out);
u32 font_stream_adler32(const u8* data, size_t size);

} // namespace tarnel::tool
