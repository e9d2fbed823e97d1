/*
 * Turns interleaved 16-bit samples into a complete Ogg Vorbis stream held in memory. Three header
 * packets go out first; then blocks of samples pass through analysis and bitrate management into
 * packets, which the Ogg stream gathers into pages. Finished pages are appended to the caller's
 * vector.
 */
#include "tools/OggEncode.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>

namespace tarnel::tool {

namespace {

void ogge_append(const ogg_page& page, std::vector<u8>* out)
{
    // The page points into the stream's own buffers, so both parts are copied before the next page
    // is taken.
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

} // namespace

bool encode_ogg(const i16* samples, size_t frames, u32 channels, u32 rate, float quality, std::vector<u8>* out,
                u32 serial)
{
    if (channels < 1 || channels > 2 || rate == 0)
        return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, long(channels), long(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    out->clear();
    // Flushing ends the header pages here, so that audio starts on a fresh page as Vorbis
    // requires.
    while (ogg_stream_flush(&os, &page) != 0)
        ogge_append(page, out);

    constexpr size_t Chunk = 4096;
    bool eos = false;
    for (size_t at = 0;; at += Chunk) {
        // 10000 frames go in as 4096, 4096 and 1808, then a pass with n = 0; with no frames at
        // all, that pass is the first.
        const size_t n = at < frames ? (frames - at < Chunk ? frames - at : Chunk) : 0;
        if (n == 0) {
            // Zero marks the end of input; the loop below must still drain the last blocks before
            // the break.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            // Splits the frames into one plane per channel; -32768 becomes -1.0.
            for (size_t i = 0; i < n; ++i)
                for (u32 c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    ogge_append(page, out);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        if (n == 0)
            break;
    }
    while (!eos && ogg_stream_flush(&os, &page) != 0)
        ogge_append(page, out);
    // vi is cleared last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

} // namespace tarnel::tool
